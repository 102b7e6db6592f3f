// Builds LZMA streams symbol by symbol with the range-encoder primitives,
// independently of the encoder's parsers, and keeps the bytes the symbols
// stand for. Tests choose every symbol (including ones no encoder would
// pick), so decoders can be checked on each kind and on damaged streams.
#ifndef BREVAR_TESTS_LZMASTREAMBUILDER_H
#define BREVAR_TESTS_LZMASTREAMBUILDER_H

#include <vector>

#include "compress/LZMA.h"
#include "compress/RangeCoderBit.h"
#include "tests/CoderTestStreams.h"

// Each public symbol method codes its decision bits through the adaptive models, moves _state on
// by the NLZMA table for its kind, and appends to data the bytes the symbol decodes to. Contexts
// come from _state, reps and data, so the calls must follow stream order and every symbol affects
// the coding of later ones. The constructor readies the models and the range coder, which writes
// into _out, and Finish ends the stream and hands its bytes back.
class CLzmaStreamBuilder
{
  typedef NCompress::NRangeCoder::CBitEncoder<5> CModel;
  struct CLenModels
  {
    CModel firstChoice, secondChoice;
    CModel low[16][8], mid[16][8], high[256];
  };

  UInt32 _lc, _lp, _pb;
  CMyComPtr<CTestOutStream> _out;
  NCompress::NRangeCoder::CEncoder _rc;
  CModel _matchFlags[12][16], _repFlags[12], _rep0Flags[12], _rep1Flags[12], _rep2Flags[12];
  CModel _longRep0Flags[12][16], _slotTrees[4][64], _special[114], _align[16];
  CLenModels _matchLen, _repLen;
  std::vector<CModel> _literals;
  UInt32 _state = 0;

  // Depends on data.size() at the symbol's start, so a symbol must code all its bits before it
  // appends any bytes.
  UInt32 PosState() const { return (UInt32)data.size() & ((1u << _pb) - 1); }
  void Bit(CModel &m, UInt32 bit) { m.Encode(&_rc, bit); }
  template <int levels>
  void Tree(CModel *models, UInt32 symbol)
  {
    NCompress::NRangeCoder::BitTreeEncode<5, levels>(models, &_rc, symbol);
  }
  void Length(CLenModels &m, UInt32 len)
  {
    // Lengths 2..9 use low, 10..17 mid and 18..273 high; length 20 gives s = 18 and is coded as 2
    // in high.
    UInt32 s = len - 2, ps = PosState();
    if (s < 8)
    {
      Bit(m.firstChoice, 0);
      Tree<3>(m.low[ps], s);
    }
    else if (s < 16)
    {
      Bit(m.firstChoice, 1);
      Bit(m.secondChoice, 0);
      Tree<3>(m.mid[ps], s - 8);
    }
    else
    {
      Bit(m.firstChoice, 1);
      Bit(m.secondChoice, 1);
      Tree<8>(m.high, s - 16);
    }
  }
  // Appends len bytes from distance + 1 back, when they exist.
  void Copy(UInt32 distance, UInt32 len)
  {
    // Copying one byte at a time lets source and target overlap: distance 0 repeats the last byte
    // len times.
    for (UInt32 i = 0; i < len && distance < data.size(); i++)
      data.push_back(data[data.size() - distance - 1]);
  }
  void Distance(UInt32 len, UInt32 distance)
  {
    UInt32 slot;
    if (distance < 4)
      slot = distance;
    else
    {
      int top = 31;
      while (!((distance >> top) & 1))
        top--;
      // The slot is twice the top bit's index plus the bit below it. Distance 100 (binary 1100100)
      // has top = 6 and slot 13, leaving bits = 5 and rest = 100 - 96 = 4.
      slot = (UInt32)(2 * top) + ((distance >> (top - 1)) & 1);
    }
    // Lengths 2, 3 and 4 have their own slot trees; 5 and longer share the last.
    UInt32 lenState = len - 2 < 3 ? len - 2 : 3;
    Tree<6>(_slotTrees[lenState], slot);
    if (slot < 4)
      return;
    int bits = (int)(slot >> 1) - 1;
    UInt32 rest = distance - ((2 | (slot & 1)) << bits);
    if (slot < 14)
      NCompress::NRangeCoder::ReverseBitTreeEncode(_special + ((2 | (slot & 1)) << bits) - slot - 1,
          &_rc, bits, rest);
    else
    {
      // From slot 14 on, only the low four bits are modelled; those above go out directly, without
      // a model.
      _rc.EncodeDirect(rest >> 4, bits - 4);
      NCompress::NRangeCoder::ReverseBitTreeEncode(_align, &_rc, 4, rest & 15);
    }
  }

public:
  std::vector<Byte> data;  // what the symbols so far decode to
  UInt32 reps[4] = {0, 0, 0, 0};

  CLzmaStreamBuilder(UInt32 lc = 3, UInt32 lp = 0, UInt32 pb = 2):
      _lc(lc), _lp(lp), _pb(pb), _out(new CTestOutStream()), _literals((size_t)0x300 << (lc + lp))
  {
    _rc.Create(1 << 16);
    _rc.SetStream(_out);
    _rc.Init();
    for (CModel *m : {&_matchFlags[0][0], &_longRep0Flags[0][0]})
      for (int i = 0; i < 192; i++)
        m[i].Init();
    for (int i = 0; i < 12; i++)
      for (CModel *m : {_repFlags, _rep0Flags, _rep1Flags, _rep2Flags})
        m[i].Init();
    for (auto &t : _slotTrees)
      for (auto &m : t)
        m.Init();
    for (auto &m : _special)
      m.Init();
    for (auto &m : _align)
      m.Init();
    for (CLenModels *l : {&_matchLen, &_repLen})
    {
      // Walks the struct as one flat array, which works only while every member is made of CModel.
      CModel *m = &l->firstChoice;
      for (size_t i = 0; i < sizeof(CLenModels) / sizeof(CModel); i++)
        m[i].Init();
    }
    for (auto &m : _literals)
      m.Init();
  }

  Byte PropertyByte() const
  {
    return NCompress::NLZMA::MakePropertyByte((UInt32)_lc, (UInt32)_lp, (UInt32)_pb);
  }

  void Literal(Byte b)
  {
    Bit(_matchFlags[_state][PosState()], 0);
    UInt32 pos = (UInt32)data.size();
    UInt32 prev = data.empty() ? 0 : data.back();
    // Each context owns 0x300 models. With the defaults, a previous byte of 0x61 selects context
    // 3, offset 0x900.
    CModel *lit = &_literals[0x300 * (((pos & ((1u << _lp) - 1)) << _lc) + (prev >> (8 - _lc)))];
    UInt32 symbol = 1;
    bool matched = _state >= 7;
    // After a damaged symbol the match byte may not exist; any will do.
    UInt32 matchByte = matched && reps[0] < data.size() ? data[data.size() - reps[0] - 1] : 0;
    for (int i = 7; i >= 0; i--)
    {
      UInt32 bit = (b >> i) & 1;
      if (matched)
      {
        UInt32 matchBit = (matchByte >> i) & 1;
        Bit(lit[0x100 + (matchBit << 8) + symbol], bit);
        // After the first bit that differs from the match byte, the rest use the plain models
        // below 0x100.
        matched = matchBit == bit;
      }
      else
        Bit(lit[symbol], bit);
      symbol = (symbol << 1) | bit;
    }
    data.push_back(b);
    _state = NCompress::NLZMA::kLiteralNextStates[_state];
  }

  // A match with a new distance (distance - 1 as coded).
  void Match(UInt32 distance, UInt32 len)
  {
    Bit(_matchFlags[_state][PosState()], 1);
    Bit(_repFlags[_state], 0);
    Length(_matchLen, len);
    Distance(len, distance);
    _state = NCompress::NLZMA::kMatchNextStates[_state];
    reps[3] = reps[2];
    reps[2] = reps[1];
    reps[1] = reps[0];
    reps[0] = distance;
    Copy(distance, len);
  }

  // A long rep match at rep index 0..3.
  void Rep(int index, UInt32 len)
  {
    Bit(_matchFlags[_state][PosState()], 1);
    Bit(_repFlags[_state], 1);
    // Index 0 is coded as 0, 1 as 10, 2 as 110 and 3 as 111.
    Bit(_rep0Flags[_state], index != 0);
    if (index == 0)
      Bit(_longRep0Flags[_state][PosState()], 1);
    else
    {
      Bit(_rep1Flags[_state], index != 1);
      if (index != 1)
        Bit(_rep2Flags[_state], index != 2);
    }
    // Saved before the shift overwrites it: reps {5, 9, 2, 7} with index 2 become {2, 5, 9, 7}.
    UInt32 d = reps[index];
    for (int i = index; i > 0; i--)
      reps[i] = reps[i - 1];
    reps[0] = d;
    Length(_repLen, len);
    _state = NCompress::NLZMA::kRepNextStates[_state];
    Copy(d, len);
  }

  // Takes one byte at reps[0] and codes no length; the final 0 flag tells it from Rep(0, len), and
  // reps stay unchanged.
  void ShortRep()
  {
    Bit(_matchFlags[_state][PosState()], 1);
    Bit(_repFlags[_state], 1);
    Bit(_rep0Flags[_state], 0);
    Bit(_longRep0Flags[_state][PosState()], 0);
    _state = NCompress::NLZMA::kShortRepNextStates[_state];
    Copy(reps[0], 1);
  }

  void EndMarker()
  {
    Bit(_matchFlags[_state][PosState()], 1);
    Bit(_repFlags[_state], 0);
    Length(_matchLen, 2);
    // The all-ones distance gives slot 63, then 26 direct bits and four align bits, all ones.
    // Neither data nor reps change.
    Distance(2, 0xFFFFFFFF);
    _state = NCompress::NLZMA::kMatchNextStates[_state];
  }

  // The range-coded stream (without properties or header).
  std::vector<Byte> Finish()
  {
    // Must precede reading _out, since the coder may still hold bytes; add no symbols afterwards.
    _rc.FinishStream();
    return _out->data;
  }
};

#endif
