#pragma once
// Opening the files the programs read (the settings, dictionary sources, manifests on this
// computer, the recogniser's character list): without blocking, so that a FIFO or a device put
// in a file's place can never hold the program in open(), and only when it is a regular file
// (a FIFO, a device, a socket or a folder is refused with its kind named). A file read whole is
// read up to a bound, so that a huge file or an endless one (/dev/zero) is refused, not read.
#include <cstdint>
#include <string>

namespace InputFile {

// A descriptor of the regular file at path, opened for reading (blocking reads, close on
// exec); -1 with the reason in why when it cannot be opened or is not a regular file.
int openRegular(const std::string& path, std::string& why);
// The whole file; throws std::runtime_error naming the file when it cannot be opened, is not
// a regular file or holds more than maxBytes.
std::string read(const std::string& path, std::uint64_t maxBytes);

} // namespace InputFile
