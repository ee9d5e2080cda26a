#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/system.h"

namespace marlowen {

// The attribute value that tells a message converted by an earlier run.
inline constexpr std::int16_t convertedMark = -1;

// The attribute bits the program looks at.
inline constexpr std::uint16_t crashBit = 0x0002;
inline constexpr std::uint16_t localBit = 0x0100;
inline constexpr std::uint16_t holdBit = 0x0200;

inline constexpr std::size_t headerSize = 190;

// The header fields of a taken message, texts as raw bytes of their fields.
struct StoredMessageHeader {
  std::string subject;  // 72 bytes
  std::int16_t destNode = 0;
  std::int16_t origNode = 0;
  std::int16_t origNet = 0;
  std::int16_t destNet = 0;
  std::int16_t attribute = 0;  // as read, before the mark is written
};

// The text of a header field up to its first NUL (the whole field when there is none): tossers
// leave memory junk after the NUL.
std::string_view beforeFirstNul(std::string_view field);

// One open *.MSG file, read front to back: a 190-byte header, then the message text.
class StoredMessageFile {
 public:
  // Opens the message in the working directory for reading and writing, or for reading only
  // when the system refuses write access. Returns nothing when the file is not there: a
  // message gone since the listing is not created anew. The bytes read go into `buffer`, whose
  // storage one run reuses for every message.
  static std::optional<StoredMessageFile> openMessage(System& system, std::string_view name,
                                                      std::string& buffer);
  // Writes the converted mark into the messages read before, by their names in the working
  // directory, all in one go; a file gone since, or replaced by another under its name, is
  // passed over, a read-only one is error 75 (the others are marked all the same).
  static void markConverted(System& system, const std::vector<FileAtName>& messages);

  // The 36-byte sender field; shorter only at the end of a short file. Valid until the next read.
  std::string_view readFromName();
  // Reads the header fields after the sender into `header`.
  void readRestOfHeader(StoredMessageHeader& header);
  // All bytes after the header; a file shorter than the header or a text of more than 8,174
  // bytes is error 15. Kept in the buffer the message was opened with, until it opens the next.
  std::string_view readMessageText();
  // Whether the message may be written: asked once the program has decided to take it, since
  // it is marked later (by name, after its lines are on disk).
  WriteAccess writeAccess() { return file_->writeAccess(); }
  // Which file was read: its mark and its delete go only to this file.
  FileIdentity identity() { return file_->identity(); }
  void closeMessage() { file_.reset(); }

 private:
  StoredMessageFile(std::unique_ptr<File> file, std::string& buffer);

  std::string_view take(std::size_t count);

  std::unique_ptr<File> file_;
  // The bytes read so far, the first `filled_` of the buffer: the first read takes a whole
  // header and a short text in one go. The buffer keeps its length from message to message,
  // so that it is not filled with zeros again before every read.
  std::string* bytes_;
  std::size_t filled_ = 0;
  bool endReached_ = false;
  std::size_t readPosition_ = 0;
};

}  // namespace marlowen
