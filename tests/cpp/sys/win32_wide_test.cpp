// The UTF-8 (WTF-8) and UTF-16 conversions of the Win32 side of sys/ (sys/win32/wide.cpp): names
// that are not valid UTF-16 survive the round trip as Rust keeps them; text no API can take is
// refused. Windows only.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <string>

#include "sys/win32/wide.h"

namespace kelp::win32 {
namespace {

TEST(Wide, RoundTripsIncludingUnpairedSurrogates) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""},
      {"C:\\dir\\a.sql", L"C:\\dir\\a.sql"},
      {"caf\xC3\xA9 \xE2\x82\xAC", std::wstring(L"caf") + wchar_t(0xE9) + L" " + wchar_t(0x20AC)},
      {"\xF0\x9F\x98\x80", std::wstring() + wchar_t(0xD83D) + wchar_t(0xDE00)},  // a pair
      {"a\xED\xA0\x80" "b", std::wstring(L"a") + wchar_t(0xD800) + L"b"},     // a lone high surrogate
      {"\xED\xBF\xBF", std::wstring() + wchar_t(0xDFFF)},                       // a lone low one
      {"\xED\xBF\xBF\xED\xA0\x80", std::wstring() + wchar_t(0xDFFF) + wchar_t(0xD800)},  // low, then high
  };
  for (const auto& [utf8, utf16] : cases) {
    SCOPED_TRACE(utf8);
    Optional<std::wstring> wide = to_wide(utf8);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, utf16);
    EXPECT_EQ(from_wide(utf16), utf8);
  }
}

TEST(Wide, RefusesWhatNoWideApiCanTake) {
  for (const std::string& bad : {std::string("a\0b", 3), std::string("\xFF"), std::string("\xC0\xAF"),
                                 std::string("\xE2\x82"), std::string("\xF4\x90\x80\x80")}) {
    EXPECT_FALSE(to_wide(bad).has_value()) << bad;
  }
}

// Long drive and UNC paths become verbatim, resolved as the system resolves a path that is not;
// anything else is passed on as it is.
TEST(Wide, LongPathsBecomeVerbatim) {
  const std::wstring d(60, L'd');  // five of them pass MAX_PATH
  const std::wstring deep = d + L"\\" + d + L"\\" + d + L"\\" + d + L"\\" + d;
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\" + deep + L"\\a.sql", L"\\\\?\\C:\\" + deep + L"\\a.sql"},
      {L"c:/" + d + L"/./" + d + L"//" + d + L"/x/../" + d + L"/" + d + L"/a.sql", L"\\\\?\\c:\\" + deep + L"\\a.sql"},
      {L"C:\\..\\..\\" + deep + L"\\", L"\\\\?\\C:\\" + deep + L"\\"},  // `..` stops at the drive
      {L"C:\\" + deep + L"\\" + d + L"\\..", L"\\\\?\\C:\\" + deep},
      {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"//server/share/../../" + deep + L"/.", L"\\\\?\\UNC\\server\\share\\" + deep},  // nor above the share
      // Kept: already verbatim, a device, relative, drive-relative, and short.
      {L"\\\\?\\C:\\" + deep + L"\\..\\a", L"\\\\?\\C:\\" + deep + L"\\..\\a"},
      {L"\\??\\C:\\" + deep, L"\\??\\C:\\" + deep},
      {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
      {deep + L"\\a.sql", deep + L"\\a.sql"},
      {L"C:" + deep, L"C:" + deep},
      {L"\\" + deep, L"\\" + deep},
      {L"C:\\dir\\..\\a.sql", L"C:\\dir\\..\\a.sql"},
      {L"\\\\server\\share\\a/b", L"\\\\server\\share\\a/b"},
  };
  for (const auto& [path, form] : cases) {
    SCOPED_TRACE(from_wide(path));
    EXPECT_EQ(long_path_form(path), form);
  }
  // The boundary: a path and its NUL that fit in MAX_PATH are kept.
  const std::wstring fits = L"C:\\" + std::wstring(MAX_PATH - 4, L'f');
  EXPECT_EQ(long_path_form(fits), fits);
  EXPECT_EQ(long_path_form(fits + L"f"), L"\\\\?\\" + fits + L"f");
  EXPECT_EQ(to_wide_path("C:/" + std::string(300, 'x')), L"\\\\?\\C:\\" + std::wstring(300, L'x'));
}

}  // namespace
}  // namespace kelp::win32
#endif
