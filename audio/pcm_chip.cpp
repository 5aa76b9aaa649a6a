// The PCM chip's register window, voice starts and stepping, and the slots that play samples.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/audio_impl.h"

namespace vornak {

namespace {

// The end page itself is still played: with end_page 0x12 the sample ends once bits 16-23 reach
// 0x13, and 0xFF ends at page 0x00. A test for equality is enough because one step adds at most
// 0xFF, less than one sample byte, so no page can be jumped over.
bool at_end(const PcmVoice& v) { return (v.address >> 16) == ((v.end_page + 1u) & 0xFFu); }

void clear_map_entry(int32_t (&slot_map)[3][PCM_VOICES], const MixerSlot& slot, int index) {
    int32_t& entry = slot_map[slot.group][slot.voice];
    // A later start of the same group and voice may already have pointed the entry at another
    // slot, and that newer link must survive the end of the older one.
    if (entry == index) entry = -1;
}

}  // namespace

// Bit 7 picks the register half, bits 3-6 the voice and bits 0-2 the register, so 0x8C is the low
// address byte of voice 1. Addresses and control come from the chip voice, not from a slot, so the
// reader sees the position that pcm_step advances.
uint8_t Audio::Impl::pcm_read(uint16_t address) const {
    const uint8_t low = static_cast<uint8_t>(address);
    const PcmVoice& v = voices[(low >> 3) & 15];
    const int reg = low & 7;
    if (low & 0x80) {
        switch (reg) {
            case 4: return static_cast<uint8_t>(v.address >> 8);
            case 5: return static_cast<uint8_t>(v.address >> 16);
            case 6: return v.control;
            default: return pcm_regs[low];
        }
    }
    switch (reg) {
        case 2: return v.left_volume;
        case 3: return v.right_volume;
        case 4: return static_cast<uint8_t>(v.loop_address);
        case 5: return static_cast<uint8_t>(v.loop_address >> 8);
        case 6: return v.end_page;
        case 7: return v.delta;
        default: return pcm_regs[low];
    }
}

// An entry in slot_map may be stale, since stopping a voice or superseding a loop can leave it
// behind or the slot may have a new owner. The slot's own fields decide whether it still belongs
// to this voice and group.
MixerSlot* Audio::Impl::live_slot(int voice, int group) {
    const int32_t index = slot_map[group][voice];
    if (index < 0) return nullptr;
    MixerSlot& s = slots[index];
    return (s.active && s.group == group && s.voice == voice) ? &s : nullptr;
}

MixerSlot* Audio::Impl::newest_live_slot(int voice) {
    MixerSlot* newest = nullptr;
    for (int group = GROUP_MUSIC; group <= GROUP_ENGINE; ++group) {
        MixerSlot* s = live_slot(voice, group);
        if (s && (!newest || s->stamp > newest->stamp)) newest = s;
    }
    return newest;
}

void Audio::Impl::pcm_write(uint16_t address, uint8_t value) {
    const uint8_t low = static_cast<uint8_t>(address);
    const int voice = (low >> 3) & 15;
    const int reg = low & 7;
    const uint8_t sample = pcm_regs[voice * 8];
    const int group = voice_group(sample_roles, voice, sample);
    MixerSlot* live = live_slot(voice, group);
    PcmVoice& v = voices[voice];
    // Register writes reach the slot that plays the voice's current sample as well.
    auto both = [&](auto apply) {
        apply(v);
        if (live) apply(live->regs);
    };

    if (!(low & 0x80)) {
        switch (reg) {
            case 2: both([&](PcmVoice& r) { r.left_volume = value; }); break;
            case 3: both([&](PcmVoice& r) { r.right_volume = value; }); break;
            case 4: both([&](PcmVoice& r) { r.loop_address = static_cast<uint16_t>((r.loop_address & 0xFF00) | value); }); break;
            case 5: both([&](PcmVoice& r) { r.loop_address = static_cast<uint16_t>((r.loop_address & 0x00FF) | (value << 8)); }); break;
            case 6: both([&](PcmVoice& r) { r.end_page = value; }); break;
            case 7:
                both([&](PcmVoice& r) { r.delta = value; });
                if (audio_trace) {
                    std::fprintf(stderr, "[pcmfreq] cyc=%llu voice=%d sample=%02X freq=%02X group=%d\n",
                                 static_cast<unsigned long long>(z80_state.cycles), voice, sample, value, v.group);
                }
                break;
            default: pcm_regs[low] = value; break;
        }
        return;
    }

    switch (reg) {
        case 4:
            both([&](PcmVoice& r) { r.address = (r.address & 0xFF0000u) | (static_cast<uint32_t>(value) << 8); });
            return;
        case 5:
            both([&](PcmVoice& r) { r.address = (r.address & 0x00FFFFu) | (static_cast<uint32_t>(value) << 16); });
            return;
        case 6: break;
        default: pcm_regs[low] = value; return;
    }

    const uint8_t old = v.control;
    both([&](PcmVoice& r) { r.control = value; });
    v.group = group;
    if (!(value & 1)) {
        if (sample >= 1 && sample <= 254 && (!live || (old & 1) || sample != last_sample[voice])) {
            start_voice(voice, group, sample);
        }
    } else if (MixerSlot* playing = live ? live : newest_live_slot(voice)) {
        // A stop ends what the voice plays even when its sample register has since been
        // rewritten with a sample of another group.
        set_slot_active(static_cast<int>(playing - slots), 0);
    }
    last_sample[voice] = sample;
    if (audio_trace) {
        std::fprintf(stderr,
                     "[pcm] cyc=%llu voice=%d sample=%02X ctrl=%02X freq=%02X group=%d addr=%06X end=%02X "
                     "loop=%04X bank=%02X\n",
                     static_cast<unsigned long long>(z80_state.cycles), voice, sample, value, v.delta, group,
                     v.address, v.end_page, v.loop_address, v.control & 0xF8);
    }
}

void Audio::Impl::set_slot_active(int index, uint8_t on) {
    slots[index].active = on;
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (on) {
        live_slots[index / 64] |= bit;
    } else {
        live_slots[index / 64] &= ~bit;
    }
}

void Audio::Impl::refresh_slot_mix(MixerSlot& slot) {
    int32_t group_level, own_level;
    bool audible;
    if (slot.group == GROUP_SFX) {
        group_level = sfx_level;
        own_level = lane_levels[slot.lane];
        slot.chorus_send = lane_chorus_sends[slot.lane];
        slot.reverb_send = lane_reverb_sends[slot.lane];
        slot.meter = METER_LANE + slot.lane;
        audible = lane_audible(solo_mask, slot.lane);
    } else {
        group_level = slot.group == GROUP_ENGINE ? engine_level : music_level;
        own_level = pcm_levels[slot.lane];
        slot.chorus_send = pcm_chorus_sends[slot.lane];
        slot.reverb_send = pcm_reverb_sends[slot.lane];
        slot.meter = METER_PCM + slot.lane;
        audible = pcm_audible(solo_mask, slot.lane);
    }
    slot.level = audible ? percent_of(own_level, group_level) : 0;
}

void Audio::Impl::refresh_slot_mixes() {
    for (MixerSlot& slot : slots) refresh_slot_mix(slot);
}

void Audio::Impl::start_voice(int voice, int group, uint8_t sample) {
    const uint8_t kind = sample_roles.kind[sample];
    const uint8_t event = sample_roles.event[sample];

    // The chip plays one sample per voice: a looping slot the new start supersedes would
    // otherwise never end. One-shot slots are left to finish.
    for (int i = 0; i < MIXER_SLOTS; ++i) {
        MixerSlot& s = slots[i];
        if (s.active && s.voice == voice && !(s.regs.control & 2)) {
            set_slot_active(i, 0);
            clear_map_entry(slot_map, s, i);
        }
    }

    if (group == GROUP_MUSIC || group == GROUP_ENGINE) {
        const int32_t previous = slot_map[group][voice];
        if (previous >= 0) set_slot_active(previous, 0);
    }

    int index = 0;
    int lane = voice;
    if (group == GROUP_ENGINE) {
        index = voice == 15 ? SLOT_ENGINE_15 : SLOT_ENGINE_14;
        lane = voice == 15 ? 15 : 14;
    } else if (group == GROUP_MUSIC) {
        index = voice < 14 ? voice : voice + (SLOT_MUSIC_14 - 14);
    } else {
        int first = SLOT_SFX_FIRST, last = SLOT_SFX_LAST;
        if (kind == KIND_ANNOUNCER) {
            first = SLOT_ANNOUNCER_FIRST, last = SLOT_ANNOUNCER_LAST, lane = ANNOUNCER;
        } else if (sample == PASSING_SAMPLE || event == EVENT_PASSING) {
            first = SLOT_PASSING_FIRST, last = SLOT_PASSING_LAST, lane = PASSING;
        } else {
            lane = sfx_lane(sample);
        }
        index = -1;
        int oldest = first;
        for (int i = first; i <= last; ++i) {
            if (!slots[i].active) {
                index = i;
                break;
            }
            if (slots[i].stamp < slots[oldest].stamp) oldest = i;
        }
        if (index < 0) index = oldest;
    }

    MixerSlot& slot = slots[index];
    if (slot.active) clear_map_entry(slot_map, slot, index);
    slot.regs = voices[voice];
    slot.out_left = slot.out_right = 0;
    slot.group = group;
    slot.voice = voice;
    slot.lane = lane;
    set_slot_active(index, 1);
    slot.stamp = ++start_stamp;
    slot.sample = sample;
    slot.enhanced = group == GROUP_SFX && sample != 0 && (kind != KIND_NONE || event != EVENT_NONE);
    slot.gain = slot.enhanced ? std::pow(10.0f, kind_gain_db(kind, event) / 20.0f) : 1.0f;
    slot.dc_coeff = kind == KIND_ANNOUNCER ? 0.9683120f : 0.9776055f;
    for (int k = 0; k < 4; ++k) slot.dc_state[k] = slot.lowpass_state[k] = 0.0f;
    slot.envelope = 0.0f;
    slot.auto_gain = 1.0f;
    refresh_slot_mix(slot);
    slot_map[group][voice] = index;

    if (audio_trace && (kind == KIND_ANNOUNCER || sample == PASSING_SAMPLE || event == EVENT_PASSING)) {
        std::fprintf(stderr, "[sfxvol] sample=%02X source=%d slot=%d channel=%d lvol=%02X rvol=%02X\n", sample,
                     voice, index, lane, voices[voice].left_volume, voices[voice].right_volume);
    }
    if (sample_log) sample_log(sample_log_user, voice, group, sample);
}

void Audio::Impl::end_slot(int index) {
    MixerSlot& s = slots[index];
    s.out_left = s.out_right = 0;
    set_slot_active(index, 0);
    clear_map_entry(slot_map, s, index);
}

void Audio::Impl::pcm_step() {
    for (PcmVoice& v : voices) {
        if (v.control & 1) {
            v.address &= 0xFFFF00u;
        } else if (!at_end(v)) {
            v.address = (v.address + v.delta) & 0xFFFFFFu;
        } else if (v.control & 2) {
            v.control |= 1;
        } else {
            v.address = static_cast<uint32_t>(v.loop_address) * 256u + v.delta;
        }
    }

    const uint8_t* image = pcm_image ? pcm_image->data() : nullptr;
    const size_t image_size = pcm_image ? pcm_image->size() : 0;
    // Kept in locals: the stores to the slots below could otherwise be taken to change them.
    const bool enhancing = enhance != 0;
    BusSample sum;
    // The live slots in index order; a slot that ends here clears only its own bit.
    for (int word = 0; word < 2; ++word) {
        for (uint64_t bits = live_slots[word]; bits != 0; bits &= bits - 1) {
            const int i = word * 64 + std::countr_zero(bits);
            MixerSlot& s = slots[i];
            PcmVoice& r = s.regs;
            if (r.control & 1) {
                r.address &= 0xFFFF00u;
                end_slot(i);
                continue;
            }
            if (at_end(r)) {
                if (r.control & 2) {
                    r.control |= 1;
                    end_slot(i);
                    continue;
                }
                r.address = static_cast<uint32_t>(r.loop_address) << 8;
            }

            const uint32_t index = ((static_cast<uint32_t>(r.control >> 3) << 16) + (r.address >> 8)) & 0x1FFFFFu;
            const int32_t value = index < image_size ? static_cast<int32_t>(image[index]) - 128 : 0;  // size 0: no image

            const int32_t level = s.level;
            int32_t left = percent_of(value * (r.left_volume & 0x7F), level);
            int32_t right = percent_of(value * (r.right_volume & 0x7F), level);
            if (enhancing && s.enhanced && level > 0) enhance_slot(s, left, right);

            s.out_left = left;
            s.out_right = right;
            float& peak = peaks[s.meter];
            peak = std::max(peak, static_cast<float>(std::max(std::abs(left), std::abs(right))) * (1.0f / 16384.0f));
            r.address = (r.address + r.delta) & 0xFFFFFFu;
            add_to_bus(sum, left, right, s.chorus_send, s.reverb_send);
        }
    }
    pcm_current = clamp_bus(sum);
}

}  // namespace vornak
