// A growable, always zero-terminated string over 8-bit or 32-bit characters,
// and the comparison and case helpers the command line needs.
#ifndef BREVAR_COMMON_STRING_H
#define BREVAR_COMMON_STRING_H

#include <cstring>

wchar_t MyCharUpper(wchar_t c);
// -1, 0 or 1; characters compared as unsigned bytes / signed 32-bit values.
int MyStringCompare(const char *a, const char *b);
int MyStringCompare(const wchar_t *a, const wchar_t *b);
int MyStringCollateNoCase(const wchar_t *a, const wchar_t *b);

template <class T>
inline int MyStringLen(const T *s)
{
  int n = 0;
  while (s[n] != 0)
    n++;
  return n;
}

// Invariant: len < room whenever data is not null. Growth follows a fixed
// schedule (4, 16 or half the room) so the cost of appends stays amortised.
template <class T>
class CStringBase
{
  T *data;
  int len;
  int room;

  // Makes room for n more characters besides the terminator. With room 16, len 15 and n 1, free is
  // 0 and delta 16, so SetCapacity(32) leaves a room of 33.
  void GrowFor(int n)
  {
    int free = room - len - 1;
    if (n <= free)
      return;
    int delta;
    if (room > 64)
      delta = room / 2;
    else if (room > 8)
      delta = 16;
    else
      delta = 4;
    // A long append overrides the schedule: with room 16, free 0 and n 40, delta becomes 40
    // instead of 16.
    if (free + delta < n)
      delta = n - free;
    SetCapacity(room + delta);
  }
  // Expects a new object with room 0, so SetCapacity has nothing to copy. The length is passed in,
  // so copying another string keeps zeros inside it.
  void InitFrom(const T *s, int n)
  {
    SetCapacity(n);
    std::memcpy(data, s, (size_t)(unsigned)n * sizeof(T));
    data[n] = 0;
    len = n;
  }

public:
  // Allocates at once, so Empty and the append operators can use data without a null test.
  CStringBase(): data(nullptr), len(0), room(0) { SetCapacity(15); }
  CStringBase(const T *s): data(nullptr), len(0), room(0) { InitFrom(s, MyStringLen(s)); }
  CStringBase(const CStringBase &s): data(nullptr), len(0), room(0) { InitFrom(s.data, s.len); }
  ~CStringBase() { delete[] data; }

  CStringBase &operator=(const CStringBase &s)
  {
    if (&s == this)
      return *this;
    // Emptying first means a reallocation copies just the terminator, not text about to be
    // overwritten. A block that is large enough is kept.
    Empty();
    if (s.len > room - 1)
      SetCapacity(s.len);
    std::memcpy(data, s.data, (s.len + 1) * sizeof(T));
    len = s.len;
    return *this;
  }
  CStringBase &operator=(const T *s)
  {
    // The copy comes first because s may point into this string's own data, which the assignment
    // empties and may free.
    CStringBase copy(s);
    return *this = copy;
  }

  // Sets the room to exactly want + 1, which can also shrink the block. want must be at least len,
  // since len + 1 characters are copied over.
  void SetCapacity(int want)
  {
    int r = want + 1;
    if (r == room)
      return;
    T *fresh = new T[r];
    if (room > 0)
    {
      std::memcpy(fresh, data, (len + 1) * sizeof(T));
      delete[] data;
    }
    else
      fresh[0] = 0;
    data = fresh;
    room = r;
  }

  int Length() const { return len; }
  int Room() const { return room; }
  bool IsEmpty() const { return len == 0; }
  void Empty() { len = 0; data[0] = 0; }
  operator const T *() const { return data; }
  const T *Ptr() const { return data; }
  T operator[](int index) const { return data[index]; }

  CStringBase &operator+=(T c)
  {
    GrowFor(1);
    data[len++] = c;
    data[len] = 0;
    return *this;
  }
  CStringBase &operator+=(const T *s)
  {
    int n = MyStringLen(s);
    GrowFor(n);
    std::memcpy(data + len, s, n * sizeof(T));
    len += n;
    data[len] = 0;
    return *this;
  }
  CStringBase &operator+=(const CStringBase &s) { return *this += s.data; }

  // Clips count to what is left: with len 5, Mid(3, 10) returns 2 characters. start must not
  // exceed len, or count turns negative.
  CStringBase Mid(int start, int count) const
  {
    if (start + count > len)
      count = len - start;
    CStringBase result;
    result.SetCapacity(count);
    std::memcpy(result.data, data + start, count * sizeof(T));
    result.data[count] = 0;
    result.len = count;
    return result;
  }
  CStringBase Mid(int start) const { return Mid(start, len - start); }
  CStringBase Left(int count) const { return Mid(0, count); }

  int Find(T c) const
  {
    for (int i = 0; i < len; i++)
      if (data[i] == c)
        return i;
    return -1;
  }

  // Space, line feed and tab are the only characters trimmed.
  static bool IsTrimmed(T c) { return c == ' ' || c == '\n' || c == '\t'; }
  void TrimRight()
  {
    while (len > 0 && IsTrimmed(data[len - 1]))
      len--;
    data[len] = 0;
  }
  void TrimLeft()
  {
    int skip = 0;
    while (skip < len && IsTrimmed(data[skip]))
      skip++;
    if (skip == 0)
      return;
    // The regions overlap, hence memmove; the + 1 brings the terminator along.
    std::memmove(data, data + skip, (len - skip + 1) * sizeof(T));
    len -= skip;
  }
  void Trim()
  {
    // Trimming the right end first leaves less to shift, and a string of nothing but trimmed
    // characters is already empty when TrimLeft runs.
    TrimRight();
    TrimLeft();
  }
};

typedef CStringBase<char> AString;
typedef CStringBase<wchar_t> UString;

bool operator==(const UString &a, const UString &b);
bool operator==(const UString &a, const wchar_t *b);
inline bool operator!=(const UString &a, const UString &b) { return !(a == b); }
inline bool operator!=(const UString &a, const wchar_t *b) { return !(a == b); }

#endif
