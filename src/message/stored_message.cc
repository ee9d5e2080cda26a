#include "message/stored_message.h"

#include "common/error_number.h"

namespace marlowen {
namespace {

constexpr std::int64_t attributeOffset = 186;
// Enough for the header and the text of most file-attach messages.
constexpr std::size_t firstRead = 1024;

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
  auto file = system.openFile(name, OpenMode::read, NameCase::exact);
  if (!file) {
    return std::nullopt;
  }
  return StoredMessageFile(std::move(file), buffer);
}

void StoredMessageFile::markConverted(System& system, const std::vector<std::string>& names) {
  if (!names.empty()) {
    system.writeToFiles(names, attributeOffset, "\xFF\xFF");
  }
}

StoredMessageFile::StoredMessageFile(std::unique_ptr<File> file, std::string& buffer)
    : file_(std::move(file)), bytes_(&buffer) {
  bytes_->clear();
  file_->appendRead(0, firstRead, *bytes_);
  endReached_ = bytes_->size() < firstRead;
}

std::string_view StoredMessageFile::take(std::size_t count) {
  std::string& bytes = *bytes_;
  if (!endReached_ && readPosition_ + count > bytes.size()) {
    const std::size_t had = bytes.size();
    const std::size_t wanted = readPosition_ + count - had;
    file_->appendRead(static_cast<std::int64_t>(had), wanted, bytes);
    endReached_ = bytes.size() - had < wanted;
  }
  const std::size_t start = std::min(readPosition_, bytes.size());
  const std::string_view taken = std::string_view(bytes).substr(start, count);
  readPosition_ = start + taken.size();
  return taken;
}

std::int16_t StoredMessageFile::takeWord() {
  return littleEndianWord(take(2));
}

std::string_view StoredMessageFile::readFromName() {
  return take(36);
}

void StoredMessageFile::readRestOfHeader(StoredMessageHeader& header) {
  header.toName = take(36);
  header.subject = take(72);
  header.dateTime = take(20);
  takeWord();  // times read
  header.destNode = takeWord();
  header.origNode = takeWord();
  takeWord();  // cost
  header.origNet = takeWord();
  header.destNet = takeWord();
  take(8);     // zones and points: the kludge lines give them
  takeWord();  // reply link
  header.attribute = takeWord();
  takeWord();  // next reply
}

std::string StoredMessageFile::readMessageText() {
  const std::int64_t textLength = file_->length() - static_cast<std::int64_t>(headerSize);
  if (textLength < 0 || textLength > static_cast<std::int64_t>(textLimit)) {
    throw RunError(ErrorNumber::stringTooLong);
  }
  return std::string(take(static_cast<std::size_t>(textLength)));
}

}  // namespace marlowen
