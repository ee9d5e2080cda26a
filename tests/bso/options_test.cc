/*
 * Pins how readOptions turns an argument list into a BsoOptions or throws a UsageError. One test
 * compares the fields read from full lists, one asks for help and version alone, and the last
 * walks a table of faulty lists. Messages are compared whole, so rewording one means changing that
 * table too.
 */
#include "bso/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlowen::bso {
namespace {

// Each doubled backslash is a single one in the value. The text holds a space and slashes and
// still has to come back whole, as one argument.
const std::string commandLine = "\\mail/\\queue/File Robot/.TIC/2";

TEST(readOptions, TakesTheSettingsInEitherSpelling) {
  const BsoOptions options = readOptions({"--outbound", "/outb", "--address=2:345/6", "--stale-bsy",
                                          "30", "--sent-only", commandLine});
  EXPECT_EQ(options.outbound, "/outb");
  // The text 2:345/6 has no fourth part, so the fourth number is expected to be 0.
  EXPECT_EQ(options.address, (NetAddress{2, 345, 6, 0}));
  EXPECT_EQ(options.staleBusyAge, std::chrono::minutes(30));
  EXPECT_TRUE(options.sentOnly);
  EXPECT_FALSE(options.status);
  EXPECT_EQ(options.commandLine, commandLine);
  // After -- an argument is the command line even when it begins with a dash.
  EXPECT_EQ(readOptions({"--outbound=/o", "--address", "1:1/1", "--", "-x"}).commandLine, "-x");
  EXPECT_EQ(readOptions({"--outbound=/o", "--address", "1:1/1", "x"}).staleBusyAge,
            std::chrono::minutes(360));
}

TEST(readOptions, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(readOptions({"--help"}).help);
  EXPECT_TRUE(readOptions({"--version"}).version);
}

TEST(readOptions, NamesWhatIsWrongInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The list ending in --stale-bsy also lacks a command line, yet the missing value is what gets
  // reported, so the order of the checks matters.
  const Case cases[] = {
      {{"--outbound", "/o", "--address", "2:345/6", "--bogus", commandLine},
       "unknown option --bogus"},
      {{"--address", "2:345/6", commandLine}, "missing --outbound"},
      {{"--outbound", "/o", commandLine}, "missing --address"},
      {{"--outbound", "/o", "--address", "2:345/6"},
       "missing COMMAND-LINE (marlowen's own command line, as one argument)"},
      {{"--outbound", "/o", "--address", "2:345/6.1", commandLine},
       "--address '2:345/6.1' is not ZONE:NET/NODE"},
      {{"--outbound", "/o", "--address", "0:345/6", commandLine},
       "--address '0:345/6' is not ZONE:NET/NODE"},
      {{"--outbound", "/o", "--address", "345/6", commandLine},
       "--address '345/6' is not ZONE:NET/NODE"},
      {{"--outbound", "/o", "--address", "2:345/6", "\\mail/\\queue", "extra"},
       "unexpected argument 'extra': marlowen's command line is one argument, quote it"},
      {{"--outbound", "/o", "--address", "2:345/6", "--status", "--sent-only", commandLine},
       "--status and --sent-only exclude each other"},
      {{"--outbound", "/o", "--address", "2:345/6", "--stale-bsy", "0", commandLine},
       "--stale-bsy '0' is not a number of minutes (1 to 10080)"},
      {{"--outbound", "/o", "--address", "2:345/6", "--stale-bsy"},
       "option --stale-bsy needs a value"},
      {{"--outbound", "/o", "--address", "2:345/6", "--status=yes", commandLine},
       "option --status takes no value"},
      {{"--outbound", "", "--address", "2:345/6", commandLine}, "--outbound needs a folder"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    try {
      static_cast<void>(readOptions(test.arguments));
      // Reached only when readOptions returns. The failure is recorded without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, test.message);
    }
  }
}

}  // namespace
}  // namespace marlowen::bso
