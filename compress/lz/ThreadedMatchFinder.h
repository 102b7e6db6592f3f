// A match finder that runs another one on a thread of its own.
//
// The coder asks a match finder, position by position, for the nearest
// match of every length, and spends about as long pricing and coding what it
// gets as the finder spends finding it. Here a producer thread drives the
// wrapped finder ahead of the coder and hands over, per position, what the
// coder would have been told there: the match lengths with their distances
// (as runs of equal distance), the result of the advance and the bytes then
// available. The coder takes the records in order, so it sees exactly what
// it would have seen driving the finder itself, and the output does not
// depend on timing.
//
// The producer cannot know which positions the coder will skip (that follows
// from the coder's choices), so it searches every position; skipping and
// searching leave the trees, chains and tries in the same state, and the
// coder simply drops the records of the positions it skips.
//
// The window: the coder reads the wrapped finder's bytes in place, behind
// the producer. The producer writes only beyond what it has handed over
// (new input), with one exception, the shift of the whole block that makes
// room at its end. Before shifting, the producer hands over a marker and
// waits until the coder reaches it; the coder, parked there between two
// positions, holds no pointer into the window. Once the bytes have moved it
// moves its own cursor by the same amount and goes on. Renumbering the
// positions moves no bytes and needs no care here.
//
// The queue is a ring of 32-bit words. Each side publishes its progress in
// batches under one mutex; a side that finds nothing to do sleeps on a
// condition variable until the other publishes or the run stops, so every
// wait ends when either side fails or finishes.
#ifndef BREVAR_COMPRESS_LZ_THREADEDMATCHFINDER_H
#define BREVAR_COMPRESS_LZ_THREADEDMATCHFINDER_H

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/MyUnknown.h"
#include "compress/lz/IMatchFinder.h"

class CThreadedMatchFinder:
  public IMatchFinder,
  public CMyUnknownImp
{
public:
  // Work that can go with the finder onto its thread: choosing the coder's
  // steps, where the choice needs nothing but the finder. With a chooser the
  // producer hands over steps instead of searches, and the coder takes them
  // with TakeStep.
  struct IStepChooser
  {
    virtual void Start(IMatchFinder *finder) = 0;
    virtual bool AtEnd() = 0;
    virtual HRESULT Next(UInt32 &back, UInt32 &len) = 0;
    // Bytes from the end of the chosen step to the end of the input so far.
    virtual UInt32 AvailableAfter() = 0;
  protected:
    ~IStepChooser() = default;
  };

  // Takes a reference to the finder it runs.
  explicit CThreadedMatchFinder(IMatchFinder *inner);
  virtual ~CThreadedMatchFinder();

  MY_UNKNOWN_IMP

  STDMETHOD(Create)(UInt32 maxDistance, UInt32 extraBefore,
      UInt32 maxMatchLen, UInt32 extraAfter) override;
  STDMETHOD(Init)(ISequentialInStream *inStream) override;
  STDMETHOD_(void, ReleaseStream)() override;
  STDMETHOD(MovePos)() override;
  STDMETHOD_(UInt32, GetLongestMatch)(UInt32 *distances) override;
  STDMETHOD_(void, DummyLongestMatch)() override;

  STDMETHOD_(Byte, GetIndexByte)(Int32 index) override { return cur[index]; }
  // Only the end of the input clips: before it, the caller keeps
  // index + limit within the look-ahead, which is always available.
  STDMETHOD_(UInt32, GetMatchLen)(Int32 index, UInt32 distance, UInt32 limit) override;
  STDMETHOD_(UInt32, GetNumAvailableBytes)() override { return avail; }
  STDMETHOD_(const Byte *, GetPointerToCurrentPos)() override { return cur; }

  // For the next Init: the chooser to run on the producer thread, or null
  // for searches. It must outlive the stream.
  void SetStepChooser(IStepChooser *chooser) { stepChooser = chooser; }
  // The next chosen step. The window then stands just past it, as a finder
  // would after searching and skipping its positions.
  HRESULT TakeStep(UInt32 &back, UInt32 &len);

private:
  // The wrapped finder's block moves arrive here, on the producer thread.
  struct CMoveHook: public IMatchFinderCallback
  {
    CThreadedMatchFinder *owner;
    STDMETHOD(QueryInterface)(REFGUID, void **) override { return E_NOINTERFACE; }
    // Lives and dies with its owner; the count is not needed.
    STDMETHOD_(UInt32, AddRef)() override { return 1; }
    STDMETHOD_(UInt32, Release)() override { return 1; }
    STDMETHOD(OnBeforeMoveBlock)() override;
    STDMETHOD(OnAfterMoveBlock)() override;
  };

  CMyComPtr<IMatchFinder> inner;
  IMatchRunsReporter *runsReporter;  // the same finder, if it reports runs
  IStepChooser *stepChooser;
  CMoveHook moveHook;
  bool hookSet;

  UInt32 *ring;
  static const UInt32 kRingWords = 1 << 20;   // 4 MiB
  static const UInt32 kRingMask = kRingWords - 1;
  static const UInt32 kBatchWords = 1 << 12;
  // How far ahead of a sleeping side the other gets before waking it.
  static const UInt32 kWakeWords = 1 << 16;
  static const size_t kCacheLine = 64;

  // The three groups below each start a cache line of their own: the
  // producer and the coder write their own fields at every position, and a
  // line shared with the other side's fields would travel between the
  // cores each time.
  alignas(kCacheLine) std::thread producer;
  std::mutex mutex;
  std::condition_variable coderWake;
  std::condition_variable producerWake;
  // Under mutex: what each side has published, who sleeps, and the state of
  // a block move.
  UInt64 sharedWrite;
  UInt64 sharedRead;
  bool producerDone;
  bool coderWaiting;
  bool producerWaiting;
  UInt64 coderWakeAt;      // the write position a sleeping coder waits for
  UInt64 producerWakeAt;   // the read position a sleeping producer waits for
  bool moveReached;      // the coder stands at the move marker
  bool moveDone;         // the producer has moved the block
  ptrdiff_t moveShift;   // by how much the bytes moved down
  const Byte *startPointer;  // the first position, as Init left it
  std::atomic<bool> stopRequested;

  // Producer side (its thread only, apart from the start).
  alignas(kCacheLine) ISequentialInStream *inStream;
  UInt64 writePos;
  UInt64 writePublished;
  UInt64 readSeen;
  const Byte *moveFrom;  // the current position before a block move
  UInt32 matchDistances[512];
  UInt32 matchRuns[2 * 512];
  UInt32 lastAvail;  // bytes available after the last search or at the start

  // Coder side.
  alignas(kCacheLine) const Byte *cur;
  UInt32 avail;
  UInt64 readPos;
  UInt64 readPublished;
  UInt64 writeSeen;
  bool recordTaken;      // a search record has been read; MovePos applies it
  bool ended;            // the producer has met the end of the input
  HRESULT pendingResult;
  UInt32 pendingAvail;

  void StopProducer();
  void ProducerMain();
  bool Reserve(UInt32 words);
  // Each ends after the end mark, a failed step (its record carries the
  // result) or a stop.
  void ProduceSearches();
  void ProduceSteps();
  void PutEnd();
  void PublishBatch();
  void Put(UInt32 word) { ring[writePos++ & kRingMask] = word; }
  void Publish();
  void PutSearch(UInt32 len, UInt32 numRuns, HRESULT result, UInt32 availAfter);

  UInt32 Take() { return ring[readPos++ & kRingMask]; }
  bool WaitForRecord();
  // Takes records up to the next search or step; false at the end.
  bool TakeUpTo(UInt32 kind, UInt32 &head);
  UInt32 TakeSearch(UInt32 *distances);
};

#endif
