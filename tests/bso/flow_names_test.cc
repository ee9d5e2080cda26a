/*
 * Checks how an outbound folder, the node's own zone and a destination address become the names of
 * a flow file and a busy flag. No system is passed in, so the names are checked without any folder
 * existing.
 */
#include "bso/flow_names.h"

#include <gtest/gtest.h>

namespace marlowen::bso {
namespace {

TEST(flowNodeOf, NamesFilesAsBinkleyStyleMailersExpect) {
  struct Case {
    const char* outbound;
    NetAddress address;
    const char* crashFile;
    const char* busyFlag;
  };
  // Net and node take four hex digits each: 345 is 0x159, so 345/6 gives 01590006. A zone other
  // than the own zone 2 adds its three hex digits to the folder (4095 gives .fff). A point gets
  // eight digits inside the .pnt folder of its boss (300 gives 0000012c).
  const Case cases[] = {
      {"/outb", {2, 345, 6, 0}, "/outb/01590006.clo", "/outb/01590006.bsy"},
      {"/outb/", {2, 345, 6, 0}, "/outb/01590006.clo", "/outb/01590006.bsy"},
      {"/outb", {1, 250, 12, 0}, "/outb.001/00fa000c.clo", "/outb.001/00fa000c.bsy"},
      {"/outb", {4095, 32767, 32767, 0}, "/outb.fff/7fff7fff.clo", "/outb.fff/7fff7fff.bsy"},
      {"/outb",
       {2, 345, 6, 3},
       "/outb/01590006.pnt/00000003.clo",
       "/outb/01590006.pnt/00000003.bsy"},
      {"/outb",
       {3, 1, 2, 300},
       "/outb.003/00010002.pnt/0000012c.clo",
       "/outb.003/00010002.pnt/0000012c.bsy"},
      {"C:\\FTN\\OUTB\\",
       {2, 345, 6, 0},
       "C:\\FTN\\OUTB\\01590006.clo",
       "C:\\FTN\\OUTB\\01590006.bsy"},
      {"C:\\FTN\\OUTB",
       {1, 1, 1, 1},
       "C:\\FTN\\OUTB.001\\00010001.pnt\\00000001.clo",
       "C:\\FTN\\OUTB.001\\00010001.pnt\\00000001.bsy"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.crashFile);
    const FlowNode node = flowNodeOf(test.outbound, 2, test.address);
    EXPECT_EQ(node.flowFile('C'), test.crashFile);
    EXPECT_EQ(node.busyFlag(), test.busyFlag);
  }
  const FlowNode node = flowNodeOf("/outb", 2, {2, 345, 6, 0});
  EXPECT_EQ(node.flowFile('N'), "/outb/01590006.flo");
  EXPECT_EQ(node.flowFile('H'), "/outb/01590006.hlo");
}

}  // namespace
}  // namespace marlowen::bso
