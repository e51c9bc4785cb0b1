#pragma once
// Unpacking a downloaded published corpus without holding it in memory. The download is
// gzip, xz or plain data; inside is either the database itself or a tar archive whose member
// "corpus.db3" is the database (other members may travel with it). Members are written only
// inside the target folder: a name that would leave it, a link or a device refuses the archive.
#include <cstdint>
#include <functional>
#include <string>

namespace DictManagement {

inline constexpr const char* kCorpusMember = "corpus.db3";

// Unpacks archive into folder (created; emptied first). On success the database stands at
// folder/corpus.db3 and the result is empty; otherwise it is an English description of the
// failure ("Download cancelled." when cancelled said so) and folder is removed.
// maxBytes (0: none) bounds what it may unpack to, below the fixed limit and the disk's room.
std::string unpackCorpus(const std::string& archive, const std::string& folder, const std::function<bool()>& cancelled,
                         std::uint64_t maxBytes = 0);
// The most an archive of archiveBytes may fairly unpack to: a database packs to no less than
// a sixty-fourth of its size, a decompression bomb to a thousandth.
std::uint64_t fairUnpackedBytes(std::uint64_t archiveBytes);

// True when a tar member name stays inside the folder it is unpacked into: relative, no ".."
// component, no backslash, no control characters.
bool safeMemberName(const std::string& name);

} // namespace DictManagement
