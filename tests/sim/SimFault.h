#pragma once
// One exchange's misbehaviour of a simulated device. The fields combine
// (a delayed reply with a bad ack, say); the factories name the usual ones.
#include <cstdint>

struct SimFault {
  bool silence = false;   // no reply at all
  bool badCrc = false;    // the reply's CRC is wrong
  bool badAck = false;    // the ack is a value none of the four accepted forms gives
  bool ackOnly = false;   // answer with ack and CRC alone, as a refusing device does
  int shortBytes = -1;    // send only the first shortBytes bytes of the reply
  uint32_t delayMs = 0;   // wait this long before the first reply byte
  int gapAfter = -1;      // pause gapMs after this many reply bytes
  uint32_t gapMs = 0;
  bool hangUp = false;    // close the pseudo-terminal's master instead of replying
  bool undone = false;    // the device does not carry the request out; it answers an empty payload

  static SimFault None() { return SimFault(); }
  static SimFault Silence() { SimFault f; f.silence = true; return f; }
  static SimFault BadCrc() { SimFault f; f.badCrc = true; return f; }
  static SimFault BadAck() { SimFault f; f.badAck = true; return f; }
  static SimFault AckOnly() { SimFault f; f.ackOnly = true; return f; }
  static SimFault Short(int bytes) { SimFault f; f.shortBytes = bytes; return f; }
  static SimFault Delay(uint32_t ms) { SimFault f; f.delayMs = ms; return f; }
  static SimFault Gap(int afterBytes, uint32_t ms) {
    SimFault f;
    f.gapAfter = afterBytes;
    f.gapMs = ms;
    return f;
  }
  static SimFault HangUp() { SimFault f; f.hangUp = true; return f; }
  // An error answer (a bad ack) to a request the device left undone: an
  // erase that did not run, where BadAck alone is one whose reply was lost.
  static SimFault Undone() { SimFault f; f.undone = true; f.badAck = true; return f; }
};
