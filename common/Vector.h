// Growable arrays: an untyped base that moves raw bytes, a typed record
// vector for plain values, and an object vector that owns heap objects.
#ifndef BREVAR_COMMON_VECTOR_H
#define BREVAR_COMMON_VECTOR_H

#include <cstring>

// Items are moved as raw bytes, so only trivially copyable types may be
// stored directly; anything else goes into a CObjectVector.
class CBaseRecordVector
{
  int slots;
  int count;
  void *block;
  const int stride;

protected:
  void *Block() const { return block; }
  void SetCount(int n) { count = n; }

public:
  explicit CBaseRecordVector(int itemSize): slots(0), count(0), block(nullptr), stride(itemSize) {}
  virtual ~CBaseRecordVector() { delete[] (unsigned char *)block; }

  int Size() const { return count; }
  int Slots() const { return slots; }
  bool IsEmpty() const { return count == 0; }

  void Reserve(int want)
  {
    if (want <= slots)
      return;
    unsigned char *fresh = new unsigned char[(size_t)want * stride];
    if (slots > 0)
      std::memcpy(fresh, block, (size_t)slots * stride);
    delete[] (unsigned char *)block;
    block = fresh;
    slots = want;
  }
  // Adds slots only when all are taken: from empty 4, 8, 12, 20 and on by 8 up to 68, then by
  // half, so 68 becomes 102.
  void ReserveOnePosition()
  {
    if (count != slots)
      return;
    int delta;
    if (slots > 64)
      delta = slots / 2;
    else if (slots >= 9)
      delta = 8;
    else
      delta = 4;
    Reserve(slots + delta);
  }
  // Shifts the tail without touching count, which the caller adjusts afterwards. For a shift
  // upwards the room must already be reserved.
  void MoveItems(int to, int from)
  {
    unsigned char *p = (unsigned char *)block;
    std::memmove(p + (size_t)to * stride, p + (size_t)from * stride, (size_t)(count - from) * stride);
  }
  // Opens a gap: with count 5 and index 2, items 2 to 4 move to 3 to 5. Slot 2 keeps its old bytes
  // until the caller stores the new item.
  void InsertOneItem(int index)
  {
    ReserveOnePosition();
    MoveItems(index + 1, index);
    count++;
  }
  virtual void Delete(int index, int howMany = 1)
  {
    if (index + howMany > count)
      howMany = count - index;
    if (howMany > 0)
    {
      MoveItems(index, index + howMany);
      count -= howMany;
    }
  }
  // These go through the table so that an object vector destroys its objects.
  void DeleteFrom(int index) { Delete(index, count - index); }
  void DeleteBack() { Delete(count - 1, 1); }
  // The slots stay allocated, so refilling a cleared vector up to its old size needs no new block.
  void Clear() { DeleteFrom(0); }
};

template <class T>
class CRecordVector: public CBaseRecordVector
{
public:
  CRecordVector(): CBaseRecordVector(sizeof(T)) {}
  // Starts empty and then assigns, so the copy gets a block of its own; a shared one would be
  // freed twice.
  CRecordVector(const CRecordVector &v): CBaseRecordVector(sizeof(T)) { *this = v; }
  CRecordVector &operator=(const CRecordVector &v)
  {
    if (&v == this)
      return *this;
    Clear();
    Reserve(v.Size());
    for (int i = 0; i < v.Size(); i++)
      Add(v[i]);
    return *this;
  }

  // The item comes by value, so one taken from this same vector stays valid when
  // ReserveOnePosition replaces the block.
  int Add(T item)
  {
    ReserveOnePosition();
    int index = Size();
    ((T *)Block())[index] = item;
    SetCount(index + 1);
    return index;
  }
  void Insert(int index, T item)
  {
    InsertOneItem(index);
    ((T *)Block())[index] = item;
  }
  const T &operator[](int index) const { return ((const T *)Block())[index]; }
  T &operator[](int index) { return ((T *)Block())[index]; }
  const T &Back() const { return (*this)[Size() - 1]; }
};

typedef CRecordVector<int> CIntVector;

template <class T>
class CObjectVector: public CRecordVector<void *>
{
  typedef CRecordVector<void *> CBase;

public:
  CObjectVector() {}
  // The base is built empty, because copying its pointers would make two vectors own the same
  // objects; the assignment clones each object through Add instead.
  CObjectVector(const CObjectVector &v): CBase() { *this = v; }
  CObjectVector &operator=(const CObjectVector &v)
  {
    if (&v == this)
      return *this;
    Clear();
    Reserve(v.Size());
    for (int i = 0; i < v.Size(); i++)
      Add(v[i]);
    return *this;
  }
  // The clearing has to happen here: once the base destructor runs, Delete no longer reaches this
  // class's override and the objects would leak.
  ~CObjectVector() override { Clear(); }

  int Add(const T &item) { return CBase::Add(new T(item)); }
  void Insert(int index, const T &item) { CBase::Insert(index, new T(item)); }
  const T &operator[](int index) const { return *(const T *)CBase::operator[](index); }
  T &operator[](int index) { return *(T *)CBase::operator[](index); }
  const T &Back() const { return (*this)[Size() - 1]; }

  void Delete(int index, int howMany = 1) override
  {
    // The base clips the range too, but the loop runs before it and must not delete pointers past
    // the last item.
    if (index + howMany > Size())
      howMany = Size() - index;
    for (int i = 0; i < howMany; i++)
      delete (T *)CBase::operator[](index + i);
    CBase::Delete(index, howMany);
  }
};

#endif
