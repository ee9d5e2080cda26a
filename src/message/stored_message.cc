/*
 * Reads a stored message front to back through one forward-only cursor: sender field, rest of
 * header, then text. The reads must come in that order, since each starts where the last one
 * stopped. The bytes sit in a buffer the caller owns, which must outlive the object and can move
 * when it grows, ending earlier views. Marking works apart from this, by name through the system.
 */
#include "message/stored_message.h"

#include <algorithm>
#include <span>

#include "common/error_number.h"

namespace marlowen {
namespace {

// The 36 sender bytes plus offset 150 in the rest of the header, where readRestOfHeader finds the
// attribute.
constexpr std::int64_t attributeOffset = 186;
constexpr std::size_t fromNameSize = 36;
// Enough for the header and the text of most file-attach messages.
constexpr std::size_t firstRead = 1024;

// Missing bytes count as zero. Going through unsigned char stops sign extension, so FF FF gives
// 0xFFFF and then -1, the value of convertedMark.
std::int16_t littleEndianWord(std::string_view bytes) {
  const auto low = static_cast<unsigned char>(bytes.size() > 0 ? bytes[0] : 0);
  const auto high = static_cast<unsigned char>(bytes.size() > 1 ? bytes[1] : 0);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::string_view beforeFirstNul(std::string_view field) {
  return field.substr(0, field.find('\0'));
}

std::optional<StoredMessageFile> StoredMessageFile::openMessage(System& system,
                                                                std::string_view name,
                                                                std::string& buffer) {
  auto file = system.openFile(name, OpenMode::updateOrRead, NameCase::exact);
  if (!file) {
    return std::nullopt;
  }
  return StoredMessageFile(std::move(file), buffer);
}

void StoredMessageFile::markConverted(System& system, const std::vector<FileAtName>& messages) {
  if (!messages.empty()) {
    system.writeToFiles(messages, attributeOffset, "\xFF\xFF");
  }
}

StoredMessageFile::StoredMessageFile(std::unique_ptr<File> file, std::string& buffer)
    : file_(std::move(file)), bytes_(&buffer) {
  if (bytes_->size() < firstRead) {
    bytes_->resize(firstRead);
  }
  // A reused buffer may still hold an earlier message past this count, so take never hands out
  // bytes beyond it.
  filled_ = file_->readInto(0, std::span(*bytes_).first(firstRead));
  endReached_ = filled_ < firstRead;
}

std::string_view StoredMessageFile::take(std::size_t count) {
  std::string& bytes = *bytes_;
  if (!endReached_ && readPosition_ + count > filled_) {
    // Only the shortfall is read: with 1024 bytes filled, the cursor at 190 and 2000 wanted, that
    // is 1166 more.
    const std::size_t wanted = readPosition_ + count - filled_;
    if (bytes.size() < filled_ + wanted) {
      bytes.resize(filled_ + wanted);
    }
    const std::size_t got = file_->readInto(static_cast<std::int64_t>(filled_),
                                            std::span(bytes).subspan(filled_, wanted));
    filled_ += got;
    endReached_ = got < wanted;
  }
  const std::size_t start = std::min(readPosition_, filled_);
  const std::string_view taken =
      std::string_view(bytes).substr(start, std::min(count, filled_ - start));
  readPosition_ = start + taken.size();
  return taken;
}

std::string_view StoredMessageFile::readFromName() {
  return take(fromNameSize);
}

void StoredMessageFile::readRestOfHeader(StoredMessageHeader& header) {
  // The rest of the header in one piece (shorter at the end of a short file), its fields at
  // their offsets from the end of the sender field.
  const std::string_view rest = take(headerSize - fromNameSize);
  const auto field = [rest](std::size_t offset, std::size_t length) {
    // Clamping the offset keeps substr from throwing on a short header; the field is then empty
    // and its word 0.
    return rest.substr(std::min(offset, rest.size()), length);
  };
  const auto word = [&field](std::size_t offset) { return littleEndianWord(field(offset, 2)); };
  // 0: to name (36 bytes), 36: subject (72), 108: date and time (20), 128: times read.
  header.subject = field(36, 72);
  header.destNode = word(130);
  header.origNode = word(132);
  // 134: cost.
  header.origNet = word(136);
  header.destNet = word(138);
  // 140: zones and points (the kludge lines give them), 148: reply link.
  header.attribute = word(150);
  // 152: next reply.
}

std::string_view StoredMessageFile::readMessageText() {
  const std::int64_t textLength = file_->length() - static_cast<std::int64_t>(headerSize);
  // Checked before take, so an oversized file never grows the buffer.
  if (textLength < 0 || textLength > static_cast<std::int64_t>(textLimit)) {
    throw RunError(ErrorNumber::stringTooLong);
  }
  return take(static_cast<std::size_t>(textLength));
}

}  // namespace marlowen
