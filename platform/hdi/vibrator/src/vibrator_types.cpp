/*
 * Turns the vibrator records into parcel words and back for both ends of the IPC. Each writer has
 * a reader that takes the same fields in the same order, so the two must be changed together.
 * Lists go as a count followed by their elements, and the count is held to the header's limits on
 * both sides. All of them return false at the first failure and undo nothing: a parcel may then be
 * partly written, or a record partly filled, and the caller has to drop it.
 */
#include "v1_2/vibrator_types.h"

#include <cstring>

namespace MIVO {
namespace ZOQA {
namespace Vibrator {
namespace V1_1 {

bool YorxCompositeEffectMarshalling(Parcel& parcel, const YorxCompositeEffect& effect)
{
    // The size test comes first, so an oversized list is refused before anything is written and
    // the cast to uint32 below cannot cut the count.
    if (effect.compositeEffects.size() > MAX_COMPOSITE_EFFECT_COUNT || !parcel.WriteInt32(effect.type) ||
        !parcel.WriteUint32(static_cast<uint32_t>(effect.compositeEffects.size()))) {
        return false;
    }
    for (const auto& element : effect.compositeEffects) {
        // Copying the raw 16 bytes works for either union member without looking at type.
        // Intensity and frequency share the third word in the machine's byte order: on a
        // little-endian one, intensity 100 and frequency 2 give 0x00020064.
        int32_t words[4];
        memcpy(words, &element, sizeof(words));
        for (int32_t word : words) {
            if (!parcel.WriteInt32(word)) {
                return false;
            }
        }
    }
    return true;
}

bool YorxCompositeEffectUnmarshalling(Parcel& parcel, YorxCompositeEffect& effect)
{
    uint32_t count = 0;
    // The count is tested before the loop, so a bad one cannot drive up to four billion reads and
    // allocations.
    if (!parcel.ReadInt32(effect.type) || !parcel.ReadUint32(count) || count > MAX_COMPOSITE_EFFECT_COUNT) {
        return false;
    }
    // Drops what a reused record held before, so the list ends up with exactly count elements.
    effect.compositeEffects.clear();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t words[4];
        for (int32_t& word : words) {
            if (!parcel.ReadInt32(word)) {
                return false;
            }
        }
        CompositeEffect element;
        // Mirror of the copy in the writer; it relies on the union being 16 bytes, which the
        // header asserts.
        memcpy(&element, words, sizeof(words));
        effect.compositeEffects.push_back(element);
    }
    return true;
}

bool EffectInfoMarshalling(Parcel& parcel, const EffectInfo& info)
{
    return parcel.WriteInt32(info.duration) && parcel.WriteBool(info.isSupported);
}

bool EffectInfoUnmarshalling(Parcel& parcel, EffectInfo& info)
{
    return parcel.ReadInt32(info.duration) && parcel.ReadBool(info.isSupported);
}

}  // namespace V1_1

namespace V1_2 {

bool HapticCapacityMarshalling(Parcel& parcel, const HapticCapacity& capacity)
{
    // Three separate bools go out, not the 8-byte record, so the reserved fields are not sent.
    return parcel.WriteBool(capacity.isSupportHdHaptic) && parcel.WriteBool(capacity.isSupportPresetMapping) &&
           parcel.WriteBool(capacity.isSupportTimeDelay);
}

bool HapticCapacityUnmarshalling(Parcel& parcel, HapticCapacity& capacity)
{
    // The reserved fields are not touched and keep whatever the caller's record had.
    return parcel.ReadBool(capacity.isSupportHdHaptic) && parcel.ReadBool(capacity.isSupportPresetMapping) &&
           parcel.ReadBool(capacity.isSupportTimeDelay);
}

bool HapticPaketMarshalling(Parcel& parcel, const HapticPaket& packet)
{
    // eventNum and the real list size are two separate words: a packet with eventNum 2 and two
    // events writes its time, then 2, then 2 again.
    if (packet.events.size() > MAX_HAPTIC_EVENT_COUNT || !parcel.WriteInt32(packet.time) ||
        !parcel.WriteInt32(packet.eventNum) || !parcel.WriteUint32(static_cast<uint32_t>(packet.events.size()))) {
        return false;
    }
    for (const auto& event : packet.events) {
        // Tested event by event, so one with too many points fails the call after the events
        // before it have already been written.
        if (event.points.size() > MAX_CURVE_POINT_COUNT || !parcel.WriteInt32(event.type) ||
            !parcel.WriteInt32(event.time) || !parcel.WriteInt32(event.duration) ||
            !parcel.WriteInt32(event.intensity) || !parcel.WriteInt32(event.frequency) ||
            !parcel.WriteInt32(event.index) || !parcel.WriteInt32(event.pointNum) ||
            !parcel.WriteUint32(static_cast<uint32_t>(event.points.size()))) {
            return false;
        }
        for (const auto& point : event.points) {
            if (!parcel.WriteInt32(point.time) || !parcel.WriteInt32(point.intensity) ||
                !parcel.WriteInt32(point.frequency) || !parcel.WriteInt32(point.reserved)) {
                return false;
            }
        }
    }
    return true;
}

bool HapticPaketUnmarshalling(Parcel& parcel, HapticPaket& packet)
{
    // The loop follows this count word and not packet.eventNum, which is only stored.
    uint32_t count = 0;
    if (!parcel.ReadInt32(packet.time) || !parcel.ReadInt32(packet.eventNum) || !parcel.ReadUint32(count) ||
        count > MAX_HAPTIC_EVENT_COUNT) {
        return false;
    }
    packet.events.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // A new event each round, so its point list starts empty and no clearing is needed.
        HapticEvent event;
        uint32_t points = 0;
        if (!parcel.ReadInt32(event.type) || !parcel.ReadInt32(event.time) || !parcel.ReadInt32(event.duration) ||
            !parcel.ReadInt32(event.intensity) || !parcel.ReadInt32(event.frequency) ||
            !parcel.ReadInt32(event.index) || !parcel.ReadInt32(event.pointNum) || !parcel.ReadUint32(points) ||
            points > MAX_CURVE_POINT_COUNT) {
            return false;
        }
        // points was checked against the limit above, together with the reads; with 0 the event
        // simply keeps an empty list.
        for (uint32_t j = 0; j < points; ++j) {
            CurvePoint point;
            if (!parcel.ReadInt32(point.time) || !parcel.ReadInt32(point.intensity) ||
                !parcel.ReadInt32(point.frequency) || !parcel.ReadInt32(point.reserved)) {
                return false;
            }
            event.points.push_back(point);
        }
        // Moved, not copied, which hands over the point list without duplicating up to 1024
        // points; event is not used again.
        packet.events.push_back(std::move(event));
    }
    return true;
}

}  // namespace V1_2
}  // namespace Vibrator
}  // namespace ZOQA
}  // namespace MIVO
