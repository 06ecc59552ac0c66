// The handheld unit's ten settings templates, read and written through the
// manager against the simulated unit, and decoded and encoded by a Loader
// built without a port.
#include <cstring>

#include "devices/LoaderRig.h"
#include "sim/CondRainImage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One 435-byte slot laid out from the template layout.
struct Dft {
  // The slot starts as 435 zero bytes, so every field a test does not set decodes as 0.
  Bytes b = Bytes(435, 0);
  // The eight tag bytes go at offsets 0 to 7 and the type code at offset 8, the byte the encoding
  // tests below read back as out[8].
  explicit Dft(uint8_t type) {
    std::memcpy(b.data(), "TAG00001", 8);
    b[8] = type;
  }
  // Each setter returns the slot itself so calls chain, as in Dft(9).Set(189, 1).F24(191,
  // 1.9f).Text(157, "Cond").
  Dft& Set(uint32_t at, uint8_t v) {
    b[at] = v;
    return *this;
  }
  // Copies the bytes CondRainImage::F24 gives for v into the slot, starting at offset at.
  Dft& F24(uint32_t at, float v) {
    const auto f = CondRainImage::F24(v);
    std::copy(f.begin(), f.end(), b.begin() + at);
    return *this;
  }
  // Copies the characters with no terminator; the byte after them reads as 0 only because the slot
  // starts zero-filled.
  Dft& Text(uint32_t at, const std::string& t) {
    std::copy(t.begin(), t.end(), b.begin() + at);
    return *this;
  }
};

// Turns the channel's unit array into a std::string so EXPECT_EQ compares text rather than
// pointers.
std::string Unit(const ChSettings& ch) { return ch.Unit; }

class LoaderTemplateTest : public LoaderRig {
 protected:
  // Puts the slot into slot 0 of the unit and reads every template back.
  const LoggerSettings& Decode(const Dft& slot) {
    // The manager reads every template back from the unit, so the returned reference is the
    // driver's record for slot 0, not a copy of the slot.
    HandheldImage::PutTemplate(device, 0, slot.b);
    EXPECT_EQ(0, manager.RefreshDFT_List());
    return *Driver().DFTSettings(0);
  }
  // Writes the templates and gives slot 0's bytes as the unit holds them.
  Bytes Encode() {
    // Only slot 0 is compared, read back from the unit's memory at kFirstSlot.
    EXPECT_EQ(0, manager.SendAllDFT());
    return device.PeekData(HandheldImage::kFirstSlot, 435);
  }
  LoggerSettings& Slot0() {
    // Tagging slot 0 makes the write treat it as a template, as tagging slot 2 does in the
    // empty-slot test below.
    std::memcpy(Driver().DFTTag(0), "TAG00001", 8);
    return *Driver().DFTSettings(0);
  }
};

TEST_F(LoaderTemplateTest, TheTypeCodeSetsTheVersionsChannelsAndModel) {
  LoggerSettings& pre = *Driver().DFTSettings(0);
  // Filling the model number first shows which characters the decode replaces and which it keeps.
  std::memcpy(pre.ModelNum, "XXXXXXXX", 8);
  const LoggerSettings& a = Decode(Dft(241));
  EXPECT_EQ(0, a.HW_ID);
  EXPECT_FLOAT_EQ(1.0f, a.HW_Version);
  EXPECT_FLOAT_EQ(1.019f, a.FW_Version);
  // Type 241 replaces only the first four characters, so the trailing XXXX survive.
  EXPECT_EQ("Z1.5XXXX", std::string(a.ModelNum, 8));
  ASSERT_EQ(2u, a.Channels.size());
  EXPECT_EQ(3u, a.Channels[0].Params.size());
  // Encoding the decoded record gives type code 241 back.
  EXPECT_EQ(241, Encode()[8]);

  // The decode above rewrote the model number, so it is refilled before type 10 is read.
  std::memcpy(Driver().DFTSettings(0)->ModelNum, "XXXXXXXX", 8);
  // For type 10, byte 155 chooses channel 1's unit: 1 gives the unit checked here and 0 gives the
  // one on the last line.
  const LoggerSettings& b = Decode(Dft(10).Set(155, 1));
  EXPECT_FLOAT_EQ(3.0f, b.HW_Version);
  // Type 10 replaces three characters of the model number.
  EXPECT_EQ("Z10XXXXX", std::string(b.ModelNum, 8));
  EXPECT_EQ("\xB0" "F", Unit(b.Channels[1]));
  EXPECT_EQ("\xB0" "C", Unit(Decode(Dft(10)).Channels[1]));

  // Type 9 with byte 189 set to 1, a coefficient of 1.9 at offset 191 and a channel name at 157
  // yields the three-channel conductivity record.
  const LoggerSettings& c = Decode(Dft(9).Set(189, 1).F24(191, 1.9f).Text(157, "Cond"));
  EXPECT_EQ(60, c.HW_ID);
  ASSERT_EQ(3u, c.Channels.size());
  EXPECT_EQ("\xB5" "S/cm", Unit(c.Channels[2]));
  EXPECT_STREQ("Cond", c.Channels[2].Name);
  ASSERT_EQ(1u, c.Channels[2].Params.size());
  EXPECT_STREQ("Temp. Coefficient", c.Channels[2].Params[0].Name);
  EXPECT_FLOAT_EQ(1.9f, c.Channels[2].Params[0].Value);
  EXPECT_EQ("%", std::string(c.Channels[2].Params[0].Unit));
  EXPECT_EQ("Deg C", Unit(c.Channels[1]));
  // Leaving byte 189 at 0 gives channel 2 the mS/cm unit instead.
  EXPECT_EQ("mS/cm", Unit(Decode(Dft(9)).Channels[2]));
}

TEST_F(LoaderTemplateTest, TheLevelChannelTakesItsUnitOffsetAndAltitude) {
  // Byte 118 set to 1 selects cm. The offset at 119 is scaled by 100 (1.5 reads as 150 cm), the
  // altitude at 80 is 12.5 and the density at 83 is 1.02.
  const LoggerSettings& cm = Decode(Dft(0).Set(118, 1).F24(119, 1.5f).F24(80, 12.5f).F24(83, 1.02f));
  const ChSettings& ch0 = cm.Channels[0];
  EXPECT_EQ("cm", Unit(ch0));
  EXPECT_STREQ("Offset", ch0.Params[0].Name);
  EXPECT_EQ("cm", std::string(ch0.Params[0].Unit));
  // The scaled value is compared with a tolerance because 1.5 times 100 need not give exactly 150
  // in float.
  EXPECT_NEAR(150.0f, ch0.Params[0].Value, 1e-3);
  EXPECT_STREQ("Altitude", ch0.Params[1].Name);
  EXPECT_EQ("m", std::string(ch0.Params[1].Unit));
  EXPECT_FLOAT_EQ(13.0f, ch0.Params[1].Value);  // rounded half up
  EXPECT_STREQ("Density", ch0.Params[2].Name);
  EXPECT_EQ("kg/L", std::string(ch0.Params[2].Unit));
  EXPECT_FLOAT_EQ(1.02f, ch0.Params[2].Value);

  // Code 2 leaves the three units as the record held them.
  LoggerSettings& held = *Driver().DFTSettings(0);
  // Two channels, three parameters and foot units are set up beforehand, so the test can show what
  // a decode with code 2 at byte 118 leaves alone.
  held.SetSettingsCh(2);
  held.Channels[0].SetNumParam(3);
  std::strcpy(held.Channels[0].Unit, "ft");
  std::strcpy(held.Channels[0].Params[0].Unit, "ft");
  std::strcpy(held.Channels[0].Params[1].Unit, "ft");
  const LoggerSettings& kept = Decode(Dft(7).Set(118, 2));
  EXPECT_EQ("ft", Unit(kept.Channels[0]));
  EXPECT_EQ("ft", std::string(kept.Channels[0].Params[0].Unit));
  EXPECT_EQ("ft", std::string(kept.Channels[0].Params[1].Unit));
}

TEST_F(LoaderTemplateTest, TheModeByteCarriesTheEventChannelOrTheFlag) {
  // Byte 73 holds the sample mode in its low bits and the event channel from bit 5 up: 2 | (1 <<
  // 5) is 34, giving mode 2, event channel 1 and Flag 1.
  const LoggerSettings& m2 = Decode(Dft(0).Set(73, 2 | (1 << 5)));
  EXPECT_EQ(2, m2.SampleMode);
  EXPECT_EQ(1, m2.Flag);
  EXPECT_EQ(1, m2.EventCh);
  // With event channel 3 in mode 2 the flag reads 0.
  const LoggerSettings& m2b = Decode(Dft(0).Set(73, 2 | (3 << 5)));
  EXPECT_EQ(0, m2b.Flag);
  const LoggerSettings& m1 = Decode(Dft(0).Set(73, 1 | (1 << 5)));
  EXPECT_EQ(1, m1.SampleMode);
  EXPECT_EQ(1, m1.EventCh);
}

TEST_F(LoaderTemplateTest, AScheduleCountAbove30ReadsNoItems) {
  // 30 is the largest count read; 31 and 255 both read as no items and a count of 0.
  for (int count : {30, 31, 255}) {
    SCOPED_TRACE(count);
    Dft slot(0);
    slot.Set(194, static_cast<uint8_t>(count));
    // Item i starts at 195 + 8 * i. Byte 3 of each item gets i + 1, so the last item's byte sits
    // at 195 + 232 + 3 = 430.
    for (int i = 0; i < 30; ++i) slot.Set(195 + 8 * i + 3, static_cast<uint8_t>(i + 1));
    const LoggerSettings& s = Decode(slot);
    EXPECT_EQ(count == 30 ? 30 : 0, s.ScheduleCount);
    if (count == 30) {
      // Item 29's byte 3 holds 30 and reads as its Rate, the lowest byte of a big-endian value.
      EXPECT_EQ(30u, s.Schedule[29].Rate);
    }
  }
}

TEST_F(LoaderTemplateTest, OtherTypeCodesGrowTheChannelsTheyWrite) {
  // A rain record of one channel with one parameter: the steps add what
  // they write, keeping what is there.
  LoggerSettings& held = *Driver().DFTSettings(0);
  // The record starts as one rain channel with one parameter, so the test can see the type 7
  // decode add channels and parameters.
  held.SetSettingsCh(1);
  held.HW_ID = 30;
  held.Channels[0].SetNumParam(1);
  std::strcpy(held.Channels[0].Name, "Rain");
  // The text at offset 86 becomes channel 0's name.
  const LoggerSettings& s = Decode(Dft(7).Text(86, "Rainfall"));
  EXPECT_EQ(30, s.HW_ID);
  ASSERT_GE(s.Channels.size(), 2u);
  EXPECT_GE(s.Channels[0].Params.size(), 3u);
  EXPECT_STREQ("Rainfall", s.Channels[0].Name);
  // Conductivity kept by a type code without its own row gains channel 2.
  held.HW_ID = 60;
  held.SetSettingsCh(1);
  EXPECT_EQ(3u, Decode(Dft(200)).Channels.size());
  // A caller's one-channel rain record encodes without reading past it.
  LoggerSettings& rain = Slot0();
  rain.SetSettingsCh(1);
  rain.HW_ID = 30;
  rain.FW_Version = 1.0f;
  // No parameters, and an event channel of 2 that names a channel the record does not have.
  rain.Channels[0].SetNumParam(0);
  rain.EventCh = 2;
  const Bytes out = Encode();
  // HW_ID 30 with firmware 1.0 encodes as type code 7, matching the hardware-ID table test below.
  EXPECT_EQ(7, out[8]);
  EXPECT_EQ(0, out[123]);  // no channel 1: its fields stay 0
}

TEST_F(LoaderTemplateTest, ADefaultBuiltLoaderDecodesAndEncodesASlot) {
  // Built without a port, the loader is driven directly through LoadDFT and SendDFT.
  Loader loader;
  Dft slot(10);
  // Bytes 74 and 75 hold a threshold's whole part and tenths, and byte 155 holds type 10's unit
  // choice; all three must survive the round trip.
  slot.Set(155, 1).Set(74, 12).Set(75, 3);
  ASSERT_EQ(0, loader.LoadDFT(0, slot.b.data()));
  EXPECT_EQ(0, std::memcmp(loader.DFTTag(0), "TAG00001", 8));
  // Filling the buffer with 0xEE shows which bytes SendDFT writes.
  Bytes out(435, 0xEE);
  ASSERT_TRUE(loader.SendDFT(0, out.data()));
  EXPECT_EQ(10, out[8]);
  EXPECT_EQ(12, out[74]);
  EXPECT_EQ(3, out[75]);
  EXPECT_EQ(1, out[155]);
  EXPECT_EQ(0, std::memcmp(out.data(), "TAG00001", 8));
  // There are ten slots, 0 to 9, so index 10 gives -250 from LoadDFT, false from SendDFT and a
  // null settings pointer.
  EXPECT_EQ(-250, loader.LoadDFT(10, slot.b.data()));
  EXPECT_FALSE(loader.SendDFT(10, out.data()));
  EXPECT_EQ(nullptr, loader.DFTSettings(10));
}

// ---------------------------------------------------------------- encoding

TEST_F(LoaderTemplateTest, TheTypeCodeFollowsTheHardwareIdAndVersions) {
  // Each case gives a hardware ID and two versions, and the type code the encode must choose for
  // them.
  struct Case {
    uint8_t id;
    float hw, fw;
    uint8_t code;
  };
  // The boundaries are shown by neighbours: firmware 1.0185 still gives 0 while 1.019 gives 241,
  // and hardware 2.9 gives 0 while 3.0 gives 10. ID 30 changes from 7 to 12 between firmware 1.5
  // and 1.6.
  const Case cases[] = {{0, 1.0f, 1.0185f, 0}, {0, 1.0f, 1.019f, 241}, {0, 2.9f, 1.0f, 0},  {0, 3.0f, 1.0f, 10},
                        {0, 0.5f, 1.0f, 10},   {10, 1.0f, 1.0f, 1},    {30, 1.0f, 1.5f, 7}, {30, 1.0f, 1.6f, 12},
                        {50, 1.0f, 1.0f, 8},   {50, 3.0f, 1.0f, 11},   {60, 1.0f, 1.0f, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.id) << " " << c.hw << " " << c.fw);
    // Slot0 re-tags slot 0 on each pass and hands back the same record to overwrite.
    LoggerSettings& s = Slot0();
    s.HW_ID = c.id;
    s.HW_Version = c.hw;
    s.FW_Version = c.fw;
    EXPECT_EQ(c.code, Encode()[8]);
  }
}

TEST_F(LoaderTemplateTest, ATemplateWithoutATypeCodeStopsTheWholeWriteBeforeAnyFrame) {
  // The records are first filled from the unit, so every other slot holds what the unit had.
  ASSERT_EQ(0, manager.RefreshDFT_List());
  std::memcpy(Driver().DFTTag(3), "TAG00003", 8);
  // HW_ID 29 has no type code, so it must abort the write.
  Driver().DFTSettings(3)->HW_ID = 29;
  // Clearing the requests lets the count below show that not one frame was sent for any slot.
  engine.ClearRequests();
  EXPECT_EQ(-570, manager.SendAllDFT());
  EXPECT_EQ(0u, engine.RequestCount());
  Bytes out(435);
  EXPECT_FALSE(Driver().SendDFT(3, out.data()));
}

TEST_F(LoaderTemplateTest, ThresholdsAreStoredInTenthsWithTheirCarry) {
  struct Case {
    float t;
    uint8_t whole, tenths;
  };
  // The value is rounded to tenths and the tenth carries into the whole part: 12.96 becomes 13 and
  // 0, and 0.97 becomes 1 and 0. 255.9 is the largest stored, as 255 and 9.
  const Case cases[] = {{12.34f, 12, 3}, {12.96f, 13, 0}, {0.97f, 1, 0}, {255.9f, 255, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    LoggerSettings& s = Slot0();
    s.HW_ID = 0;
    s.EventCh = 0;
    // Event channel 0 with a unit of m is stored without conversion.
    std::strcpy(s.Channels[0].Unit, "m");
    s.EventThreshold = c.t;
    const Bytes out = Encode();
    EXPECT_EQ(c.whole, out[74]);
    EXPECT_EQ(c.tenths, out[75]);
  }
  // A value below 0, or 256 and above, stops the whole write with -570 before any frame.
  for (float bad : {-0.5f, 256.0f}) {
    Slot0().EventThreshold = bad;
    engine.ClearRequests();
    EXPECT_EQ(-570, manager.SendAllDFT());
    EXPECT_EQ(0u, engine.RequestCount());
  }
}

TEST_F(LoaderTemplateTest, AFahrenheitThresholdIsStoredInCelsiusAndReadsBack) {
  LoggerSettings& s = Slot0();
  s.HW_ID = 0;
  s.HW_Version = 3.0f;
  s.SampleMode = 1;
  s.EventCh = 1;
  std::strcpy(s.Channels[1].Unit, "\xB0" "F");
  // 50 degrees Fahrenheit is stored in Celsius as (50 - 32) * 5 / 9 = 10, so bytes 74 and 75 hold
  // 10 and 0.
  s.EventThreshold = 50.0f;
  const Bytes out = Encode();
  EXPECT_EQ(10, out[74]);
  EXPECT_EQ(0, out[75]);
  // Byte 155 is set to 1 because channel 1's unit is the Fahrenheit one.
  EXPECT_EQ(1, out[155]);
  // Mode 1 with event channel 1 packs as 1 | 32 = 33.
  EXPECT_EQ(1 | (1 << 5), out[73]);
  Dft again(0);
  // The encoded bytes are decoded again, so the conversion must undo itself and give 50 back.
  again.b = out;
  const LoggerSettings& back = Decode(again);
  EXPECT_FLOAT_EQ(50.0f, back.EventThreshold);
  EXPECT_EQ("\xB0" "F", Unit(back.Channels[1]));
}

TEST_F(LoaderTemplateTest, ThirtyScheduleItemsFillTheSlotToItsLastByte) {
  LoggerSettings& s = Slot0();
  s.HW_ID = 0;
  s.ScheduleCount = 30;
  // Item i holds 0x01000000 + i and 0x02000000 + i, so the low bytes show which item landed where.
  for (int i = 0; i < 30; ++i) s.Schedule[i] = {uint32_t(0x01000000 + i), uint32_t(0x02000000 + i)};
  const Bytes out = Encode();
  EXPECT_EQ(30, out[194]);
  // The last item starts at 195 + 8 * 29 = 427 and ends at 434, the slot's last byte, with each
  // value high byte first.
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 29, 0x02, 0x00, 0x00, 29}), Bytes(out.begin() + 427, out.end()));
}

TEST_F(LoaderTemplateTest, EmptySlotsGetEightZeroBytesAndTheCountComesLast) {
  // Slot 4 is filled with 0x55 to show that an empty slot has only its first eight bytes cleared.
  device.PokeData(HandheldImage::kFirstSlot + 435 * 4, Bytes(435, 0x55));
  Slot0().HW_ID = 0;
  std::memcpy(Driver().DFTTag(2), "TAG00002", 8);
  Driver().DFTSettings(2)->HW_ID = 60;
  Driver().DFTSettings(2)->SetSettingsCh(3);
  sleeps.Clear();
  ASSERT_EQ(0, manager.SendAllDFT());
  const std::vector<HandheldUnit::Write> writes = device.Writes();
  // Slots 0 and 2 take two writes each, the eight empty slots one each, and the count one more: 4
  // + 8 + 1 = 13.
  ASSERT_EQ(2u * 2 + 8 + 1, writes.size());
  // Writes 0 and 1 are slot 0, write 2 is slot 1, writes 3 and 4 are slot 2, write 5 is slot 3 and
  // write 6 is slot 4.
  EXPECT_EQ(HandheldImage::kFirstSlot + 435 * 4, writes[6].address);
  EXPECT_EQ(Bytes(8, 0), writes[6].bytes);
  // Byte 8 of slot 4 still holds 0x55, past the eight cleared bytes.
  EXPECT_EQ(0x55, device.PeekData(HandheldImage::kFirstSlot + 435 * 4 + 8, 1)[0]);
  EXPECT_EQ(HandheldImage::kTemplateCount, writes.back().address);
  // The count written last is 2, the tagged slots 0 and 2.
  EXPECT_EQ(Bytes{2}, writes.back().bytes);
  EXPECT_EQ(2, Driver().DFTCount());
  // 10 ms after each write but the count.
  std::vector<uint32_t> waits = {100, 10};
  // The expected list is 100 followed by thirteen 10s, fourteen waits in all.
  waits.insert(waits.end(), 12, 10);
  EXPECT_EQ(waits, sleeps.Waits());
  // Slot 2's type byte is 9, the code the table above gives HW_ID 60.
  EXPECT_EQ(9, device.PeekData(HandheldImage::kFirstSlot + 435 * 2 + 8, 1)[0]);
}

}  // namespace
