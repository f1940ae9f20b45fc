/*
 * Keeps one process-wide list of named MIDI devices behind a mutex, and the free functions at the
 * end forward to it. Device numbers are not stored: they are counted from the list's order at each
 * call, so a number holds only until an earlier device is removed. Lookups return shared
 * ownership, which lets a caller go on using a device that has left the table.
 */
#include "platform/backends/device_table.h"

#include <mutex>
#include <stdexcept>

#include "platform/backends/midi_trace.h"
#include "platform/clock.h"

namespace platform {
namespace {

struct Entry {
  std::string name;
  std::shared_ptr<MidiDevice> device;
};

class DeviceTable {
 public:
  DeviceTable() {
    // The clock is made first so that it outlives the table at exit: devices may still be
    // scheduling or waking waiters while they go.
    NowMicroseconds();
  }

  MidiDeviceIds Register(std::string name, std::shared_ptr<MidiDevice> device) {
    if (!device) throw std::invalid_argument("no MIDI device given for " + name);
    // Held from the name check to the insertion, so two threads cannot both register the same
    // name.
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.name == name) throw std::invalid_argument("MIDI device name in use: " + name);
    }
    entries_.push_back(Entry{std::move(name), std::move(device)});
    return IdsLocked(entries_.size() - 1);
  }

  // Describe, HasInput and HasOutput run under the table's lock here, so a device must not call
  // back into the table from them: the mutex is not recursive.
  std::vector<MidiDeviceInfo> List() {
    std::lock_guard lock(mutex_);
    std::vector<MidiDeviceInfo> list;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      list.push_back(MidiDeviceInfo{entries_[i].name, entries_[i].device->Describe(), IdsLocked(i)});
    }
    return list;
  }

  std::optional<MidiDeviceIds> Find(std::string_view name) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].name == name) return IdsLocked(i);
    }
    return std::nullopt;
  }

  bool Remove(std::string_view name) {
    std::shared_ptr<MidiDevice> removed;  // released after the lock
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->name == name) {
        removed = std::move(it->device);
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  void RemoveAll() {
    // Declared before the lock and so destroyed after it: device destructors, which may take time
    // or wait for other threads, run with the table unlocked.
    std::vector<Entry> removed;
    std::lock_guard lock(mutex_);
    removed.swap(entries_);
  }

  std::shared_ptr<MidiDevice> Input(std::uint16_t id) { return Nth(id, &MidiDevice::HasInput); }
  std::shared_ptr<MidiDevice> Output(std::uint16_t id) { return Nth(id, &MidiDevice::HasOutput); }

  std::uint16_t Count(bool (MidiDevice::*has)() const) {
    std::lock_guard lock(mutex_);
    std::uint16_t n = 0;
    for (const Entry& e : entries_) n += ((*e.device).*has)() ? 1 : 0;
    return n;
  }

 private:
  // Counts the inputs and outputs before the entry; the caller holds mutex_ and index must be
  // valid. With an input-only device, a two-sided one and an output-only one, index 2 gives output
  // 1 and leaves input at kNoMidiDevice.
  MidiDeviceIds IdsLocked(std::size_t index) const {
    MidiDeviceIds ids;
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
    for (std::size_t i = 0; i <= index; ++i) {
      const MidiDevice& d = *entries_[i].device;
      if (i == index) {
        if (d.HasInput()) ids.input = inputs;
        if (d.HasOutput()) ids.output = outputs;
      }
      inputs += d.HasInput() ? 1 : 0;
      outputs += d.HasOutput() ? 1 : 0;
    }
    return ids;
  }

  // The inverse of IdsLocked: skips devices without the wanted side and counts the rest up to id.
  // A number past the last one gives null.
  std::shared_ptr<MidiDevice> Nth(std::uint16_t id, bool (MidiDevice::*has)() const) {
    std::lock_guard lock(mutex_);
    std::uint16_t n = 0;
    for (const Entry& e : entries_) {
      if (!((*e.device).*has)()) continue;
      if (n++ == id) return e.device;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Built on first use, so registration also works during the start-up of other static objects.
DeviceTable& Table() {
  static DeviceTable table;
  return table;
}

}  // namespace

MidiDeviceIds RegisterMidiDevice(std::string name, std::shared_ptr<MidiDevice> device) {
  // A null device passes through TracedIfAsked unchanged, so Register still sees it and throws.
  return Table().Register(std::move(name), TracedIfAsked(std::move(device)));
}
std::vector<MidiDeviceInfo> ListMidiDevices() { return Table().List(); }
std::optional<MidiDeviceIds> FindMidiDevice(std::string_view name) { return Table().Find(name); }
bool RemoveMidiDevice(std::string_view name) { return Table().Remove(name); }
void RemoveAllMidiDevices() { Table().RemoveAll(); }
std::shared_ptr<MidiDevice> MidiInputDevice(std::uint16_t id) { return Table().Input(id); }
std::shared_ptr<MidiDevice> MidiOutputDevice(std::uint16_t id) { return Table().Output(id); }

std::uint16_t midiOutGetNumDevs() { return Table().Count(&MidiDevice::HasOutput); }
std::uint16_t midiInGetNumDevs() { return Table().Count(&MidiDevice::HasInput); }

}  // namespace platform
