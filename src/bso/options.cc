/*
 * Reads the program's own command line into BsoOptions in a single walk over the arguments. Each
 * argument is either an option or the one positional command line for marlowen, and a bad one
 * throws UsageError at once. What can only be judged at the end, such as options that exclude each
 * other or required ones not given, is checked after the loop. parseNodeAddress and wholeNumber do
 * the strict number reading.
 */
#include "bso/options.h"

#include <charconv>
#include <optional>

namespace marlowen::bso {
namespace {

// Text has to be digits to its end, with an optional minus but no plus sign or spaces. A number
// too large for int comes back from from_chars as an error, so it is refused rather than wrapped.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

bool hasControlByte(std::string_view text) {
  for (const char byte : text) {
    // Where char is signed, bytes from 0x80 up would be negative and so count as below 0x20; the
    // cast keeps folder names with accented or UTF-8 letters acceptable.
    if (static_cast<unsigned char>(byte) < 0x20) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The address is written only once all three numbers are good, so a false result leaves the
// caller's value as it was.
bool parseNodeAddress(std::string_view text, NetAddress& address) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  // For "2:345/6" the colon is at 1 and the slash at 5, so the net is the three characters from 2.
  // A slash before the colon would make that length wrong.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  // The upper bound 32767 is the largest std::int16_t, which makes the narrowing casts below
  // lossless.
  const auto zone = wholeNumber(text.substr(0, colon), 1, 32767);
  const auto net = wholeNumber(text.substr(colon + 1, slash - colon - 1), 0, 32767);
  const auto node = wholeNumber(text.substr(slash + 1), 0, 32767);
  if (!zone || !net || !node) {
    return false;
  }
  address = {static_cast<std::int16_t>(*zone), static_cast<std::int16_t>(*net),
             static_cast<std::int16_t>(*node), 0};
  return true;
}

BsoOptions readOptions(const std::vector<std::string>& arguments) {
  BsoOptions options;
  bool outboundGiven = false;
  bool addressGiven = false;
  bool commandLineGiven = false;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // A lone "-" counts as the command line, and so does everything after "--", which lets a
    // command line begin with a dash.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      if (commandLineGiven) {
        throw UsageError{"unexpected argument '" + argument +
                         "': marlowen's command line is one argument, quote it"};
      }
      options.commandLine = argument;
      commandLineGiven = true;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> value;
    // The split is at the first '=', so later ones stay in the value: "--outbound=/a=b" gives
    // "/a=b".
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Advances the loop's own index when it takes the following argument, so that argument is not
    // read again as an option. It is taken even if it starts with a dash. An attached value wins,
    // even an empty one: "--outbound=" does not reach for the next argument.
    const auto takeValue = [&]() -> std::string {
      if (value) {
        return *value;
      }
      if (index + 1 >= arguments.size()) {
        throw UsageError{"option " + name + " needs a value"};
      }
      return arguments[++index];
    };
    // Refuses "--status=no", which would otherwise switch the status on.
    const auto noValue = [&] {
      if (value) {
        throw UsageError{"option " + name + " takes no value"};
      }
    };
    if (name == "--help") {
      noValue();
      options.help = true;
    } else if (name == "--version") {
      noValue();
      options.version = true;
    } else if (name == "--status") {
      noValue();
      options.status = true;
    } else if (name == "--sent-only") {
      noValue();
      options.sentOnly = true;
    } else if (name == "--outbound") {
      options.outbound = takeValue();
      if (options.outbound.empty() || hasControlByte(options.outbound)) {
        throw UsageError{"--outbound needs a folder"};
      }
      outboundGiven = true;
    } else if (name == "--address") {
      const std::string text = takeValue();
      if (!parseNodeAddress(text, options.address)) {
        throw UsageError{"--address '" + text + "' is not ZONE:NET/NODE"};
      }
      addressGiven = true;
    } else if (name == "--stale-bsy") {
      const std::string text = takeValue();
      // The upper limit of 10080 minutes is seven days.
      const auto minutes = wholeNumber(text, 1, 10080);
      if (!minutes) {
        throw UsageError{"--stale-bsy '" + text + "' is not a number of minutes (1 to 10080)"};
      }
      options.staleBusyAge = std::chrono::minutes(*minutes);
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  // Help and version work without the required options, so this comes before those checks. Errors
  // found in the loop are still thrown first.
  if (options.help || options.version) {
    return options;
  }
  if (options.status && options.sentOnly) {
    throw UsageError{"--status and --sent-only exclude each other"};
  }
  // Separate flags record what was given.
  if (!outboundGiven) {
    throw UsageError{"missing --outbound"};
  }
  if (!addressGiven) {
    throw UsageError{"missing --address"};
  }
  if (!commandLineGiven) {
    throw UsageError{"missing COMMAND-LINE (marlowen's own command line, as one argument)"};
  }
  return options;
}

// The default of 360 minutes is spelled out in this text and has to follow staleBusyAge when that
// changes.
const char* const helpText =
    R"(Usage: marlowen-bso --outbound DIR --address ZONE:NET/NODE [OPTION]... COMMAND-LINE

Hands the files of marlowen's queue to a mailer that reads a BinkleyTerm-style
outbound (binkd, qico, BinkIT, ...), and empties a queue entry once the mailer
has sent all its files, so that marlowen's next run cleans up its messages.

COMMAND-LINE is marlowen's own command line as one argument, for example
  '\var\spool\ftn\netmail/\var\spool\ftn\queue/File Robot/.TIC/2'

  --outbound DIR       the mailer's outbound folder for this node's own zone;
                       other zones go to DIR.zzz beside it (a relative DIR
                       is taken from the mail folder)
  --address Z:N/F      this node's address; its zone is the outbound's own
  --status             show per destination the lines waiting, handed over
                       and sent, and since when; changes nothing
  --sent-only          only look at what the mailer has sent and empty the
                       entries whose files are all sent; hand nothing over
  --stale-bsy MINUTES  take a busy flag (.bsy) older than this for one left
                       by a program that died (default 360, as BinkIT)
  --help               show this help and exit
  --version            show the version and exit

A plain run does both, visiting each destination once under its busy flag: it
looks at what the mailer has sent and hands the lines not yet handed over to
the flow files; then it empties the entries whose files are all sent.

Exit status:
  0  done (busy nodes and waiting lines are left for the next run)
  1  the run could not be made: mail, queue or outbound folder missing or
     not writable, or a read or write failed; no entry was emptied after it
  2  bad command line; nothing was touched
  3  done, but some node or entry could not be read or written and was left
     as it was (see standard error)
)";

}  // namespace marlowen::bso
