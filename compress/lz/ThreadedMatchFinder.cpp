#include "compress/lz/ThreadedMatchFinder.h"

#include <cassert>
#include <cstring>
#include <system_error>

#include "common/Alloc.h"
#include "compress/lz/LZInWindow.h"

namespace {

// A record opens with one word: its kind in the top three bits, and for a
// search the match length and the number of distance runs that follow, for
// a step its length.
const UInt32 kKindShift = 29;
const UInt32 kKindSearch = 0;   // + result, bytes available after (unless usual), runs
const UInt32 kKindInit = 1;     // + result, bytes available
const UInt32 kKindMove = 2;     // the block is about to move
const UInt32 kKindEnd = 3;      // no more positions
const UInt32 kKindStep = 4;     // + back, result, bytes available after
const UInt32 kLenBits = 9;
const UInt32 kLenMask = (1 << kLenBits) - 1;
// In a search's head: the usual search, which succeeded and left one byte
// fewer available than the one before it, so the record needs neither word.
const UInt32 kUsualSearch = (UInt32)1 << (2 * kLenBits);

inline UInt32 KindOf(UInt32 head) { return head >> kKindShift; }

}

CThreadedMatchFinder::CThreadedMatchFinder(IMatchFinder *innerFinder):
  inner(innerFinder), runsReporter(dynamic_cast<IMatchRunsReporter *>(innerFinder)),
  stepChooser(nullptr), hookSet(false), ring(nullptr),
  sharedWrite(0), sharedRead(0), producerDone(true), coderWaiting(false),
  producerWaiting(false), coderWakeAt(0), producerWakeAt(0), moveReached(false), moveDone(false),
  moveShift(0), startPointer(nullptr),
  stopRequested(false), inStream(nullptr), writePos(0), writePublished(0), readSeen(0),
  moveFrom(nullptr), lastAvail(0), cur(nullptr), avail(0), readPos(0),
  readPublished(0), writeSeen(0),
  recordTaken(false), ended(true), pendingResult(S_OK), pendingAvail(0)
{
  moveHook.owner = this;
}

CThreadedMatchFinder::~CThreadedMatchFinder()
{
  StopProducer();
  if (hookSet)
  {
    CMyComPtr<IMatchFinderSetCallback> setCallback;
    if (inner->QueryInterface(IID_IMatchFinderSetCallback, (void **)&setCallback) == S_OK)
      setCallback->SetCallback(nullptr);
  }
  BigFree(ring);
}

STDMETHODIMP CThreadedMatchFinder::Create(UInt32 maxDistance, UInt32 extraBefore,
    UInt32 maxMatchLen, UInt32 extraAfter)
{
  StopProducer();
  if (!hookSet)
  {
    // Without the move notice the producer could shift bytes under the
    // coder's feet, so a finder that cannot give it cannot run here.
    CMyComPtr<IMatchFinderSetCallback> setCallback;
    if (inner->QueryInterface(IID_IMatchFinderSetCallback, (void **)&setCallback) != S_OK)
      return E_FAIL;
    RINOK(setCallback->SetCallback(&moveHook));
    hookSet = true;
  }
  if (!ring)
  {
    ring = (UInt32 *)BigAlloc((size_t)kRingWords * sizeof(UInt32));
    if (!ring)
      return E_OUTOFMEMORY;
  }
  return inner->Create(maxDistance, extraBefore, maxMatchLen, extraAfter);
}

STDMETHODIMP CThreadedMatchFinder::Init(ISequentialInStream *stream)
{
  StopProducer();
  inStream = stream;
  writePos = writePublished = readSeen = 0;
  readPos = readPublished = writeSeen = 0;
  sharedWrite = sharedRead = 0;
  producerDone = false;
  coderWaiting = producerWaiting = false;
  moveReached = moveDone = false;
  stopRequested.store(false);
  recordTaken = false;
  ended = false;
  try
  {
    producer = std::thread(&CThreadedMatchFinder::ProducerMain, this);
  }
  catch (const std::system_error &)
  {
    producerDone = true;
    ended = true;
    return E_OUTOFMEMORY;
  }
  // The first record tells how the wrapped finder's Init went.
  HRESULT result = E_FAIL;
  if (WaitForRecord() && KindOf(Take()) == kKindInit)
  {
    result = (HRESULT)Take();
    avail = Take();
    std::lock_guard<std::mutex> lock(mutex);
    cur = startPointer;
  }
  if (result != S_OK)
  {
    StopProducer();
    ended = true;
  }
  return result;
}

void CThreadedMatchFinder::StopProducer()
{
  if (!producer.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested.store(true, std::memory_order_relaxed);
    producerWake.notify_all();
    coderWake.notify_all();
  }
  producer.join();
}

STDMETHODIMP_(void) CThreadedMatchFinder::ReleaseStream()
{
  StopProducer();
  ended = true;
  inner->ReleaseStream();
}

// ---- producer side ----

void CThreadedMatchFinder::Publish()
{
  std::lock_guard<std::mutex> lock(mutex);
  sharedWrite = writePos;
  writePublished = writePos;
  if (coderWaiting && writePos >= coderWakeAt)
    coderWake.notify_one();
}

bool CThreadedMatchFinder::Reserve(UInt32 words)
{
  if (writePos + words - readSeen <= kRingWords)
    return true;
  std::unique_lock<std::mutex> lock(mutex);
  sharedWrite = writePos;
  writePublished = writePos;
  if (coderWaiting)
    coderWake.notify_one();
  // Woken once the coder has made room for a stretch of records, not for
  // every batch it frees.
  producerWakeAt = writePos + words + kWakeWords - kRingWords;
  while (writePos + words - sharedRead > kRingWords
      && !stopRequested.load(std::memory_order_relaxed))
  {
    producerWaiting = true;
    producerWake.wait(lock);
    producerWaiting = false;
  }
  readSeen = sharedRead;
  return !stopRequested.load(std::memory_order_relaxed);
}

void CThreadedMatchFinder::PutSearch(UInt32 len, UInt32 numRuns, HRESULT result,
    UInt32 availAfter)
{
  const UInt32 *const distances = matchDistances;
  // A finder that reports runs fills only the first lengths.
  const UInt32 filled = runsReporter && len > kFilledMatchLengths ? kFilledMatchLengths : len;
  const UInt64 head = writePos;
  const bool usual = result == S_OK && availAfter + 1 == lastAvail;
  lastAvail = availAfter;
  writePos += usual ? 1 : 3;
  // Lengths below 2 carry no distance; above, one run per distance. Long
  // matches make runs of up to a few hundred equal words, so the run's end
  // is sought four words at a time.
  UInt32 runs = 0;
  for (UInt32 i = 2; i <= filled; runs++)
  {
    const UInt32 d = distances[i];
    const UInt64 twice = (UInt64)d * 0x100000001u;
    while (i + 4 <= filled)
    {
      UInt64 a, b;
      std::memcpy(&a, distances + i + 1, 8);
      std::memcpy(&b, distances + i + 3, 8);
      if (((a ^ twice) | (b ^ twice)) != 0)
        break;
      i += 4;
    }
    while (i < filled && distances[i + 1] == d)
      i++;
    Put(i);
    Put(d);
    i++;
  }
  for (UInt32 r = 0; r < numRuns; r++, runs++)
  {
    Put(matchRuns[2 * r]);
    Put(matchRuns[2 * r + 1]);
  }
  ring[head & kRingMask] = (kKindSearch << kKindShift) | (usual ? kUsualSearch : 0)
      | (runs << kLenBits) | len;
  // Reserve made room for the whole record: nothing unread was overwritten.
  assert(writePos - readSeen <= kRingWords);
  if (usual)
    return;
  ring[(head + 1) & kRingMask] = (UInt32)result;
  ring[(head + 2) & kRingMask] = availAfter;
}

void CThreadedMatchFinder::PutEnd()
{
  if (Reserve(1))
    Put(kKindEnd << kKindShift);
}

void CThreadedMatchFinder::PublishBatch()
{
  if (writePos - writePublished >= kBatchWords)
    Publish();
}

void CThreadedMatchFinder::ProduceSearches()
{
  while (!stopRequested.load(std::memory_order_relaxed))
  {
    if (inner->GetNumAvailableBytes() == 0)
      return PutEnd();
    UInt32 numRuns = 0;
    const UInt32 len = runsReporter
        ? runsReporter->GetLongestMatchRuns(matchDistances, matchRuns, numRuns)
        : inner->GetLongestMatch(matchDistances);
    // No match is longer than the finder was created for, far below the
    // size of the arrays the search fills.
    assert(len < sizeof(matchDistances) / sizeof(matchDistances[0]));
    assert(2 * numRuns <= sizeof(matchRuns) / sizeof(matchRuns[0]));
    const HRESULT result = inner->MovePos();
    if (!Reserve(3 + 2 * len))
      return;
    PutSearch(len, numRuns, result, result == S_OK ? inner->GetNumAvailableBytes() : 0);
    if (result != S_OK)
      return;
    PublishBatch();
  }
}

void CThreadedMatchFinder::ProduceSteps()
{
  stepChooser->Start(inner);
  while (!stopRequested.load(std::memory_order_relaxed))
  {
    if (stepChooser->AtEnd())
      return PutEnd();
    UInt32 back = 0, len = 0;
    const HRESULT result = stepChooser->Next(back, len);
    if (!Reserve(4))
      return;
    Put((kKindStep << kKindShift) | len);
    Put(back);
    Put((UInt32)result);
    Put(result == S_OK ? stepChooser->AvailableAfter() : 0);
    if (result != S_OK)
      return;
    PublishBatch();
  }
}

void CThreadedMatchFinder::ProducerMain()
{
  try
  {
    const HRESULT result = inner->Init(inStream);
    if (Reserve(3))
    {
      Put(kKindInit << kKindShift);
      Put((UInt32)result);
      lastAvail = result == S_OK ? inner->GetNumAvailableBytes() : 0;
      Put(lastAvail);
      {
        std::lock_guard<std::mutex> lock(mutex);
        startPointer = inner->GetPointerToCurrentPos();
      }
      Publish();
    }
    if (result == S_OK)
    {
      if (stepChooser)
        ProduceSteps();
      else
        ProduceSearches();
    }
  }
  catch (...)
  {
    // Whatever was handed over stays valid; the coder finds the records
    // ending without an end mark and fails there.
  }
  std::lock_guard<std::mutex> lock(mutex);
  sharedWrite = writePos;
  producerDone = true;
  coderWake.notify_all();
}

STDMETHODIMP CThreadedMatchFinder::CMoveHook::OnBeforeMoveBlock()
{
  CThreadedMatchFinder &t = *owner;
  if (!t.Reserve(1))
    return S_OK;   // stopping: the coder reads nothing any more
  t.Put(kKindMove << kKindShift);
  std::unique_lock<std::mutex> lock(t.mutex);
  t.moveFrom = t.inner->GetPointerToCurrentPos();
  t.sharedWrite = t.writePos;
  t.writePublished = t.writePos;
  t.coderWake.notify_one();
  while (!t.moveReached && !t.stopRequested.load(std::memory_order_relaxed))
    t.producerWake.wait(lock);
  return S_OK;
}

STDMETHODIMP CThreadedMatchFinder::CMoveHook::OnAfterMoveBlock()
{
  CThreadedMatchFinder &t = *owner;
  std::lock_guard<std::mutex> lock(t.mutex);
  t.moveShift = t.moveFrom - t.inner->GetPointerToCurrentPos();
  t.moveReached = false;
  t.moveDone = true;
  t.coderWake.notify_one();
  return S_OK;
}

// ---- coder side ----

bool CThreadedMatchFinder::WaitForRecord()
{
  if (readPos != writeSeen)
  {
    if (readPos - readPublished >= kBatchWords)
    {
      std::lock_guard<std::mutex> lock(mutex);
      sharedRead = readPublished = readPos;
      if (producerWaiting && readPos >= producerWakeAt)
        producerWake.notify_one();
    }
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex);
  sharedRead = readPublished = readPos;
  if (producerWaiting)
    producerWake.notify_one();
  // Woken once the producer is a stretch of records ahead (or stops, waits
  // or moves the block), not for every batch it publishes: each wake costs
  // both sides a system call.
  coderWakeAt = readPos + kWakeWords;
  while (sharedWrite == readPos && !producerDone)
  {
    coderWaiting = true;
    coderWake.wait(lock);
    coderWaiting = false;
  }
  writeSeen = sharedWrite;
  return readPos != writeSeen;
}

bool CThreadedMatchFinder::TakeUpTo(UInt32 kind, UInt32 &head)
{
  while (!ended)
  {
    if (!WaitForRecord())
    {
      // The producer stopped without an end mark: it failed.
      ended = true;
      pendingResult = E_FAIL;
      return false;
    }
    head = Take();
    const UInt32 found = KindOf(head);
    if (found == kind)
      return true;
    if (found == kKindMove)
    {
      // Parked between two positions: nothing of the window is held.
      std::unique_lock<std::mutex> lock(mutex);
      moveReached = true;
      producerWake.notify_one();
      while (!moveDone && !producerDone)
        coderWake.wait(lock);
      if (moveDone)
        cur -= moveShift;
      moveDone = false;
      continue;
    }
    ended = true;
    pendingResult = S_OK;
  }
  return false;
}

UInt32 CThreadedMatchFinder::TakeSearch(UInt32 *distances)
{
  recordTaken = true;
  UInt32 head;
  if (!TakeUpTo(kKindSearch, head))
    return 0;
  const UInt32 len = head & kLenMask;
  const UInt32 runs = (head >> kLenBits) & kLenMask;
  if (head & kUsualSearch)
  {
    // avail is still what the previous position left.
    pendingResult = S_OK;
    pendingAvail = avail - 1;
  }
  else
  {
    pendingResult = (HRESULT)Take();
    pendingAvail = Take();
  }
  if (!distances)
  {
    readPos += 2 * runs;
    return len;
  }
  UInt32 i = 2;
  for (UInt32 r = 0; r < runs; r++)
  {
    const UInt32 end = Take();
    const UInt32 d = Take();
    do
      distances[i++] = d;
    while (i <= end);
  }
  return len;
}

HRESULT CThreadedMatchFinder::TakeStep(UInt32 &back, UInt32 &len)
{
  UInt32 head;
  if (!TakeUpTo(kKindStep, head))
  {
    // The coder never asks beyond the end; if it did, no step would come.
    back = 0;
    len = 0;
    return E_FAIL;
  }
  len = head & kLenMask;
  back = Take();
  const HRESULT result = (HRESULT)Take();
  avail = Take();
  cur += len;
  return result;
}

STDMETHODIMP_(UInt32) CThreadedMatchFinder::GetLongestMatch(UInt32 *distances)
{
  return TakeSearch(distances);
}

STDMETHODIMP_(void) CThreadedMatchFinder::DummyLongestMatch()
{
  TakeSearch(nullptr);
}

STDMETHODIMP CThreadedMatchFinder::MovePos()
{
  if (!recordTaken)
    TakeSearch(nullptr);
  recordTaken = false;
  cur++;
  if (ended)
  {
    // Past the end, as the wrapped finder would be.
    avail--;
    return pendingResult;
  }
  avail = pendingAvail;
  return pendingResult;
}

STDMETHODIMP_(UInt32) CThreadedMatchFinder::GetMatchLen(Int32 index, UInt32 distance,
    UInt32 limit)
{
  if ((Int64)index + limit > (Int64)avail)
    limit = (UInt32)((Int64)avail - index);
  const Byte *p = cur + index;
  return ExtendMatchLen(p, p - ((size_t)distance + 1), 0, limit);
}
