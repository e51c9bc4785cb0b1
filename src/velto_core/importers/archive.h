#pragma once
// Reading the compressed and packed source files of the dictionaries. Every reader throws
// std::runtime_error with the file's name when the data is cut off or damaged, so a broken
// download fails its import instead of importing half a dictionary.
#include <functional>
#include <string>

namespace Import::Archive {

// The whole file; gzip data is inflated, anything else is returned as it is.
std::string readMaybeGzip(const std::string& path);
// The whole file, xz data decompressed; anything else is returned as it is.
std::string readMaybeXz(const std::string& path);
// Reads a gzip, xz or plain file according to its leading magic bytes.
std::string readDecompressed(const std::string& path);
// Calls fn for every regular file of a ustar archive held in memory; an archive without its
// closing zero blocks is cut off and throws.
void eachTarFile(const std::string& tar, const std::string& sourceName,
                 const std::function<void(const std::string& name, const std::string& content)>& fn);

} // namespace Import::Archive
