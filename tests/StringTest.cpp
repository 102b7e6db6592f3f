// Strings, vectors and decimal conversion: growth schedules, ordering,
// byte-exact conversions and ownership.
#include <gtest/gtest.h>

#include "common/String.h"
#include "common/StringConvert.h"
#include "common/StringToInt.h"
#include "common/Vector.h"

namespace {

TEST(StringTest, GrowthScheduleAndEditing)
{
  UString s;
  EXPECT_EQ(16, s.Room());
  EXPECT_EQ(0, s.Length());
  // Room counts the terminating zero, so the 16th character already needs 17 and makes the string
  // grow. Growth adds 17 up to 67, then half the room plus one: 67 + 34 = 101, 101 + 51 = 152.
  const int expectedRooms[] = { 16, 33, 50, 67, 101, 152 };
  int step = 0;
  for (int i = 0; i < 120; i++)
  {
    s += (wchar_t)('a' + i % 26);
    if (s.Room() != expectedRooms[step])
    {
      ASSERT_EQ(expectedRooms[++step], s.Room()) << "after " << i + 1 << " characters";
    }
    if (i == 15)
    {
      EXPECT_EQ(33, s.Room());
    }
  }
  EXPECT_EQ(5, step);
  EXPECT_EQ(120, s.Length());
  EXPECT_EQ(0, s[120]);

  UString t(L" \t\nab c\t \n");
  EXPECT_EQ(11, t.Room());
  t.Trim();
  EXPECT_TRUE(t == L"ab c");
  EXPECT_EQ(2, t.Find(L' '));
  EXPECT_EQ(-1, t.Find(L'z'));
  EXPECT_TRUE(t.Mid(1, 2) == L"b ");
  EXPECT_EQ(4, t.Mid(1).Room());  // exactly the room "b c" needs
  t = t;
  EXPECT_TRUE(t == L"ab c");
}

TEST(StringTest, Comparison)
{
  EXPECT_EQ(0, MyStringCollateNoCase(L"bt4", L"BT4"));
  EXPECT_EQ(-1, MyStringCollateNoCase(L"A", L"b"));
  EXPECT_EQ(1, MyStringCollateNoCase(L"bt4b", L"bt4"));
  EXPECT_EQ(1, MyStringCompare("\xE9", "a"));  // bytes compare unsigned
  // As a signed 32-bit value this is -23, below 'a' at 97, whereas the byte 0xE9 above counts as
  // 233.
  const wchar_t high[] = { (wchar_t)0xFFFFFFE9, 0 };
  EXPECT_EQ(-1, MyStringCompare(high, L"a"));  // wide characters compare signed
  EXPECT_EQ(-1, MyStringCompare(L"a", L"b"));
  EXPECT_EQ((wchar_t)0x1E9, MyCharUpper((wchar_t)0x1E9));
}

TEST(StringTest, ConversionsAreExactInverses)
{
  AString bytes("A\xE9");
  UString wide = MultiByteToUnicodeString(bytes);
  ASSERT_EQ(2, wide.Length());
  EXPECT_EQ(0x41, (int)wide[0]);
  // Each byte becomes one sign-extended wide character, with no UTF-8 decoding; narrowing keeps
  // the low byte, which restores 0xE9.
  EXPECT_EQ((wchar_t)0xFFFFFFE9, wide[1]);
  AString back = UnicodeStringToMultiByte(wide);
  EXPECT_EQ(0, MyStringCompare(back, bytes));
}

TEST(StringTest, DecimalConversion)
{
  const char *end;
  EXPECT_EQ(123u, ConvertStringToUInt64("123x", &end));
  EXPECT_EQ('x', *end);
  const char *empty = "";
  EXPECT_EQ(0u, ConvertStringToUInt64(empty, &end));
  EXPECT_EQ(empty, end);
  // One more than the largest unsigned 64-bit value gives 0. Unlike strtoull, the conversion does
  // not skip the leading space or plus sign below.
  EXPECT_EQ(0u, ConvertStringToUInt64("18446744073709551616", nullptr));
  EXPECT_EQ(0u, ConvertStringToUInt64(" 1", nullptr));
  EXPECT_EQ(0u, ConvertStringToUInt64("+1", nullptr));
  EXPECT_EQ(-5, ConvertStringToInt64("-5", nullptr));
  const wchar_t *wend;
  EXPECT_EQ(4294967296u, ConvertStringToUInt64(L"4294967296", &wend));
  EXPECT_EQ(0, *wend);
}

TEST(VectorTest, ReserveScheduleAndDelete)
{
  CRecordVector<void *> v;
  // Growth adds 4 up to 12, then 8 up to 68, then half: 68 + 34 = 102, 102 + 51 = 153.
  const int expectedSlots[] = { 4, 8, 12, 20, 28, 36, 44, 52, 60, 68, 102, 153 };
  int step = 0;
  for (int i = 0; i < 150; i++)
  {
    v.Add(nullptr);
    if (v.Slots() != expectedSlots[step])
    {
      ASSERT_EQ(expectedSlots[++step], v.Slots()) << "after " << i + 1 << " items";
    }
  }
  EXPECT_EQ(11, step);

  CRecordVector<int> n;
  for (int i = 0; i < 5; i++)
    n.Add(i);
  EXPECT_EQ(8, n.Slots());
  n.Insert(1, 9);
  // The count is cut to what is there: from 0 9 1 2 3 4 the last three go, leaving 0 9 1.
  n.Delete(3, 10);
  ASSERT_EQ(3, n.Size());
  EXPECT_EQ(0, n[0]);
  EXPECT_EQ(9, n[1]);
  EXPECT_EQ(1, n[2]);
  n.DeleteBack();
  EXPECT_EQ(2, n.Size());
}

struct CCounted
{
  // Objects currently alive. Both constructors count, so a copy that a vector fails to free shows
  // up at the end.
  static int live;
  int value;
  CCounted(int v): value(v) { live++; }
  CCounted(const CCounted &o): value(o.value) { live++; }
  ~CCounted() { live--; }
};
int CCounted::live = 0;

TEST(VectorTest, ObjectVectorOwnsItsObjects)
{
  {
    CObjectVector<CCounted> v;
    for (int i = 0; i < 6; i++)
      v.Add(CCounted(i));
    EXPECT_EQ(6, CCounted::live);
    v.Delete(1, 2);
    EXPECT_EQ(4, CCounted::live);
    EXPECT_EQ(3, v[1].value);
    // The copy holds its own 0, 3, 4 and 5, so live goes from 4 to 8, and clearing v leaves those
    // four intact.
    CObjectVector<CCounted> copy(v);
    EXPECT_EQ(8, CCounted::live);
    v.Clear();
    EXPECT_EQ(4, CCounted::live);
    EXPECT_EQ(5, copy.Back().value);
  }
  EXPECT_EQ(0, CCounted::live);
}

}
