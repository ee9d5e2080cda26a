/*
 * Turns record items into lines and back, and reads or extends the record file that holds them.
 * itemLine and readItem have to agree on field order and count: kind, time, offset and entry line,
 * then flow file and flow line for a handed item. readRecord feeds each ended line to readItem,
 * and appendToRecord writes what itemLine builds.
 */
#include "bso/handed_record.h"

#include <charconv>
#include <memory>

#include "bso/flow_file.h"

namespace marlowen::bso {
namespace {

constexpr std::string_view recordSuffix = ".bso";

// The whole text has to be the number: "12x" stops early and fails, as do an empty text and a
// value too large for 64 bits.
bool readNumber(std::string_view text, std::int64_t& number) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return !text.empty() && error == std::errc() && stop == end;
}

// Empty fields are kept, so the count can be checked: "a", TAB, TAB, "b" gives three. The views
// point into the line and are valid only as long as its bytes are.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// On false the item may already be partly filled, so the caller has to drop it, as readRecord
// does.
bool readItem(std::string_view line, RecordItem& item) {
  const std::vector<std::string_view> fields = fieldsOf(line);
  if (fields.size() < 4 || !readNumber(fields[1], item.time) ||
      !readNumber(fields[2], item.offset) || item.offset < 0) {
    return false;
  }
  item.entryLine = fields[3];
  // The exact count rejects a line with extra tabs, since a stray TAB inside a path would shift
  // the fields after it.
  if (fields[0] == "handed" && fields.size() == 6 && !fields[4].empty() && !fields[5].empty()) {
    item.kind = RecordItem::Kind::handed;
    item.flowFile = fields[4];
    item.flowLine = fields[5];
    return true;
  }
  if (fields[0] == "missing" && fields.size() == 4) {
    item.kind = RecordItem::Kind::missing;
    return true;
  }
  return false;
}

}  // namespace

std::string recordPathOf(std::string_view entryPath) {
  return std::string(entryPath) + std::string(recordSuffix);
}

// The name must be longer than the suffix, so ".bso" alone, with no entry name before it, is no
// record.
bool isRecordName(std::string_view name) {
  return name.size() > recordSuffix.size() && name.ends_with(recordSuffix);
}

std::string itemLine(const RecordItem& item) {
  std::string line = item.kind == RecordItem::Kind::handed ? "handed" : "missing";
  line.append("\t")
      .append(std::to_string(item.time))
      .append("\t")
      .append(std::to_string(item.offset))
      .append("\t")
      .append(item.entryLine);
  if (item.kind == RecordItem::Kind::handed) {
    line.append("\t").append(item.flowFile).append("\t").append(item.flowLine);
  }
  return line.append("\n");
}

std::vector<RecordItem> readRecord(System& system, const std::string& path) {
  std::vector<RecordItem> items;
  const std::unique_ptr<File> file = system.openFile(path, OpenMode::updateOrRead, NameCase::exact);
  if (!file) {
    return items;
  }
  const std::string bytes = readWhole(*file);
  std::size_t start = 0;
  // A last line without its LF is one torn by a stop: not read.
  for (std::size_t feed = bytes.find('\n'); feed != std::string::npos;
       feed = bytes.find('\n', start)) {
    RecordItem item;
    // The views reach into bytes, while the item keeps its own string copies, which outlive this
    // function.
    if (readItem(std::string_view(bytes).substr(start, feed - start), item)) {
      items.push_back(std::move(item));
    }
    start = feed + 1;
  }
  return items;
}

void appendToRecord(System& system, const std::string& path, const std::vector<RecordItem>& items) {
  // Returning before the open means that an entry with nothing new gets no empty record file.
  if (items.empty()) {
    return;
  }
  const std::unique_ptr<File> file =
      system.openFile(path, OpenMode::updateOrCreate, NameCase::exact);
  const std::int64_t length = file->length();
  // After a torn item, a line end first, so that the next one stands whole.
  std::string bytes(length > 0 && file->readAt(length - 1, 1) != "\n" ? 1 : 0, '\n');
  for (const RecordItem& item : items) {
    bytes += itemLine(item);
  }
  file->append(bytes);
  file->close();
}

}  // namespace marlowen::bso
