/*
 * Checks the helpers used to start a process: the creation-flag word built from a priority and
 * runner flags, the startup record built from startup settings, the NUL-separated block built from
 * a string list, and the trimming of control bytes. Each test runs a table of cases against
 * expected outputs and names the failing case in its message.
 */
#include <gtest/gtest.h>

#include "platform/ProcessServices.h"
#include "process/ProcessStartup.h"

namespace ratemill {
namespace {

using P = TProcessPriority;
using F = TRunnerFlag;

// Each expected value is the priority's bits ORed with each flag's bits. For example, 0x54 is
// Idle's 0x40 plus the 0x14 that Suspended and NewConsole give together, and 0x220 is Normal's
// 0x20 plus NewProcGroup's 0x200.
TEST(CreationFlags, PriorityClassThenFlagsInTableOrder) {
  struct TCase {
    P Priority;
    TRunnerFlags Flags;
    std::uint32_t Expected;
  } cases[] = {
      {P::Idle, {F::Suspended, F::NewConsole}, 0x54},
      {P::Normal, {}, 0x20},
      {P::Idle, {}, 0x40},
      {P::High, {}, 0x80},
      {P::RealTime, {}, 0x100},
      {P::Normal, {F::DefaultErrorMode}, 0x04000020},
      {P::Normal, {F::NewProcGroup}, 0x220},
      {P::Normal, {F::SeparateWdm}, 0x820},
      {P::Normal, {F::SharedWdm}, 0x1020},
      {P::Normal, {F::Unicode}, 0x420},
      {P::Normal, {F::Detached}, 0x28},
      {P::High,
       {F::DefaultErrorMode, F::NewConsole, F::NewProcGroup, F::SeparateWdm, F::SharedWdm, F::Suspended, F::Unicode,
        F::Detached},
       0x04001E9C | 0x80},
  };
  for (const TCase& c : cases) {
    // The priority is printed as a number and the flags as their bit set, so a failing row can be
    // found even when several rows share a priority.
    EXPECT_EQ(ComputeCreationFlags(c.Priority, c.Flags), c.Expected)
        << "priority " << static_cast<int>(c.Priority) << " flags " << c.Flags.Bits();
  }
}

// A record field is filled only when its Default switch is off. Values set while the switch is on,
// such as Width in the position case or Left in the size case, must leave the record untouched.
TEST(StartupRecord, FieldsApplyOnlyWhenTheirDefaultIsOff) {
  using namespace platform::startf;
  // Starts from default settings and applies one lambda's changes, so each case lists only what it
  // alters.
  auto with = [](auto change) {
    TRunnerStartupInfo info;
    change(info);
    return info;
  };
  struct TCase {
    const char* Name;
    TRunnerStartupInfo Info;
    platform::TStartupRecord Expected;
  } cases[] = {
      {"defaults", {}, {}},
      {"hidden window",
       with([](auto& i) {
         i.DefaultWindowState = false;
         // With DefaultWindowState off, the show states map to 0 for Hide, 1 for Normal, 2 for
         // Minimize and 3 for Maximize, each together with kUseShowWindow.
         i.ShowWindow = TRunnerShowWindow::Hide;
       }),
       {.Flags = kUseShowWindow, .ShowWindow = 0}},
      {"show state unused while default", with([](auto& i) { i.ShowWindow = TRunnerShowWindow::Maximize; }), {}},
      {"minimized",
       with([](auto& i) {
         i.DefaultWindowState = false;
         i.ShowWindow = TRunnerShowWindow::Minimize;
       }),
       {.Flags = kUseShowWindow, .ShowWindow = 2}},
      {"maximized",
       with([](auto& i) {
         i.DefaultWindowState = false;
         i.ShowWindow = TRunnerShowWindow::Maximize;
       }),
       {.Flags = kUseShowWindow, .ShowWindow = 3}},
      {"normal", with([](auto& i) { i.DefaultWindowState = false; }), {.Flags = kUseShowWindow, .ShowWindow = 1}},
      {"position",
       with([](auto& i) {
         i.DefaultPosition = false;
         i.Left = 10;
         i.Top = 20;
         i.Width = 99;
       }),
       {.X = 10, .Y = 20, .Flags = kUsePosition}},
      {"size",
       with([](auto& i) {
         i.DefaultSize = false;
         i.Width = 300;
         i.Height = 200;
         i.Left = 5;
       }),
       {.XSize = 300, .YSize = 200, .Flags = kUseSize}},
      {"feedback",
       with([](auto& i) {
         // Both feedback switches are set at once to show that neither one suppresses the other in
         // the flags.
         i.ForceOnFeedback = true;
         i.ForceOffFeedback = true;
       }),
       {.Flags = kForceOnFeedback | kForceOffFeedback}},
      {"title and desktop",
       with([](auto& i) {
         // Title and desktop are copied as given and set no flag.
         i.Title = "Konverter";
         i.Desktop = "winsta0\\default";
       }),
       {.Desktop = "winsta0\\default", .Title = "Konverter"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ComputeStartupRecord(c.Info), c.Expected) << c.Name;
  }
}

// An empty list gives an empty string rather than a lone terminator. "A=1" gives 5 bytes: its
// three characters, its NUL and the closing NUL.
TEST(StringsToMultiSz, EntriesEndWithNulAndTheBlockWithOneMore) {
  EXPECT_EQ(StringsToMultiSz({}), std::string());
  EXPECT_EQ(StringsToMultiSz({"A=1"}), std::string("A=1\0\0", 5));
  EXPECT_EQ(StringsToMultiSz({"A=1", "PATH=/bin"}), std::string("A=1\0PATH=/bin\0\0", 15));
}

// An empty entry would put its NUL right after the one before it and so read as the end of the
// block. The call throws EEnvironmentError with this exact message instead.
TEST(StringsToMultiSz, RefusesAnEmptyEntry) {
  try {
    StringsToMultiSz({"A=1", "", "B=2"});
    FAIL() << "no error raised";
  } catch (const EEnvironmentError& e) {
    EXPECT_STREQ(e.what(), "String list passed to StringsToMultiSz cannot contain empty strings.");
  }
}

// Bytes 0 to 32 are trimmed only at the ends. 0x7f and higher bytes stay, so 0xe4 survives; that
// holds only if bytes are compared as unsigned, because as a signed char 0xe4 is negative.
TEST(TrimControl, RemovesCodesUpTo32AtBothEndsOnly) {
  struct TCase {
    std::string In, Out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t/usr/bin/x \r\n", "/usr/bin/x"},
      {std::string("\0\x1f a b \x01", 8), "a b"},
      {"a\x7f", "a\x7f"},
      {"\xe4rger", "\xe4rger"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TrimControl(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace ratemill
