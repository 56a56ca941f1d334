// The paragraph writers' fuzz targets' events.
#include "call_events.h"

#include "macwp/macwp.h"
#include "writers/document_writer.h"

namespace macwp::fuzz {

using hostcore::FilterCall;
using hostcore::MakeCall;

namespace {

// A region's operand byte picks from here modulo 3, so every byte gives a valid kind: 5 gives the
// note.
constexpr uint8_t kRegionKinds[3] = {KF_REGION_KIND_HEADER, KF_REGION_KIND_FOOTER, KF_REGION_KIND_NOTE};

// Takes two bytes and gives a value from -32768 to 32767: the pattern 0xFFFF comes out as -1.
int32_t Signed16(InputReader &in) {
    const uint16_t v = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
    return static_cast<int16_t>(v);
}

}  // namespace

// Each turn takes one op byte and its operands, and fills either the event's text or its call.
// Nothing pairs or orders the events, so a region or tab list may stay open or end without having
// begun. textBytes is added to, not set, so the caller must start it at zero.
std::vector<Event> ParseEvents(InputReader &in, size_t &textBytes) {
    std::vector<Event> events;
    bool longRun = false;
    while (!in.AtEnd()) {
        const uint8_t op = in.Byte();
        Event e;
        FilterCall &c = e.call;
        if (op < 0x40) {
            // Op 0 still takes one byte, so a text event is never empty; Feed tells text from
            // calls by that.
            for (int i = 0; i <= op; ++i) e.text += static_cast<char>(in.Byte());
        } else {
            switch (op) {
                case 0x40: {
                    const bool asked = in.Byte() == 'L' && !longRun;
                    // With a bound of 1024 and an operand of 3 this is 1024 + 3 * 4 = 1036 bytes.
                    // The size operand is read only when a long run is granted; otherwise the next
                    // byte is already the character.
                    const size_t n = asked ? writers::kParagraphBound + in.Byte() * (writers::kParagraphBound / 256) : 1;
                    longRun = longRun || asked;
                    e.text.assign(n, static_cast<char>(in.Byte()));
                    break;
                }
                case 0x41: c = MakeCall(KF_RTN_SPECIAL, {in.Byte()}); break;
                case 0x42: {
                    const uint8_t n = in.Byte();
                    c = MakeCall(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, n % 16u, in.Byte() & 1u, 0});
                    break;
                }
                case 0x43: c = MakeCall(KF_RTN_FONT_ID, {in.Byte()}); break;
                case 0x44: c = MakeCall(KF_RTN_FONT_SIZE, {in.Byte()}); break;
                case 0x45: c = MakeCall(KF_RTN_PROPERTY, {KF_PROP_ALIGNMENT, in.Byte(), 0, 0}); break;
                case 0x46: {
                    const int32_t l = Signed16(in), r = Signed16(in), f = Signed16(in);
                    // The casts keep the sign in the 32-bit word: -20 travels as 0xFFFFFFEC.
                    c = MakeCall(KF_RTN_PROPERTY, {KF_PROP_INDENTS, static_cast<uint32_t>(l),
                                                   static_cast<uint32_t>(r), static_cast<uint32_t>(f)});
                    break;
                }
                case 0x47: c = MakeCall(KF_RTN_PROPERTY, {KF_PROP_TABS_BEGIN, 0, 0, 0}); break;
                case 0x48: {
                    const uint8_t k = in.Byte(), a = in.Byte(), d = in.Byte();
                    // Unlike the indents, the position is unsigned, 0 to 65535.
                    c = MakeCall(KF_RTN_TAB_STOP, {k, a, d, static_cast<uint32_t>(in.Byte() | in.Byte() << 8)});
                    break;
                }
                case 0x49: c = MakeCall(KF_RTN_PROPERTY, {KF_PROP_TABS_END, 0, 0, 0}); break;
                case 0x4A: {
                    const uint8_t k = in.Byte();
                    c = MakeCall(KF_RTN_LINE_SPACING, {k, static_cast<uint32_t>(in.Byte() | in.Byte() << 8), 0, 0});
                    break;
                }
                case 0x4B:
                case 0x4C:
                    c = MakeCall(KF_RTN_BREAK, {1, 0});
                    // Both ops give the same argument words; only this flag tells them apart.
                    c.mainText = op == 0x4B;
                    break;
                case 0x4D: c = MakeCall(KF_RTN_BREAK, {2, 0}); break;
                case 0x4E:
                    c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 0, 0});
                    c.regionKind = kRegionKinds[in.Byte() % 3];
                    c.fromRecord = true;
                    c.indents = {Signed16(in), Signed16(in), Signed16(in)};
                    break;
                case 0x4F: c = MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFF}); break;
                // Ops from 0x50 up serve as the routine number themselves, with one operand byte.
                default: c = MakeCall(op, {in.Byte()}); break;
            }
        }
        // The size has to be taken before the move below gives the text away.
        textBytes += e.text.size();
        events.push_back(std::move(e));
    }
    return events;
}

}  // namespace macwp::fuzz
