/*
 * Picks a handful of members out of a JSON line while util::read_json walks it, without building a
 * document. The reader calls back into FieldReader, which keeps a stack of open containers and the
 * slot the next value belongs to: a key sets the slot, and the value that follows is stored,
 * cleared or ignored by it. The fields may be taken only after the whole line has been read
 * successfully.
 */
#include "stream/stream_fields.hpp"

#include <cstdint>

#include "util/json_events.hpp"

namespace run {

namespace {

// Where the value that comes next belongs. Values at any other place are read
// (so the line is validated) but not kept.
enum class Slot : uint8_t {
  None,
  Type,
  Result,
  IsError,
  Message,
  Content,
  Block,
  BlockType,
  BlockText,
  BlockName,
  BlockInput,
  Detail,
};

// The kind of each open container. Ignored ones are stacked too, so that every end event pops its
// own frame, and keys inside them match nothing: a "type" deep in a tool's input is never taken
// for the event's.
enum class Frame : uint8_t { Ignored, Root, Message, Content, Block, Input };

// For {"message":{"content":[{"text":"hi"}]}} the stack grows Root, Message, Content, Block, and
// "hi" lands in the last block's text. While a Block or Input frame is on top, blocks.back() is
// the open block; the code relies on this wherever it calls back().
class FieldReader final : public util::JsonEvents {
 public:
  // Moves the fields out, so call it once. A valid line whose top level is an array or a plain
  // value gives none.
  std::optional<EventFields> take() {
    if (!root_is_object_) return std::nullopt;
    return std::move(fields_);
  }

  // text() dereferences the target unchecked, so it may be called only for a value to which
  // wants_text() said yes. Both work from the same slot, which asking does not change.
  bool wants_text() override { return text_target(next_slot()) != nullptr; }
  void text(std::string&& value) override { *text_target(next_slot()) = std::move(value); }
  void skipped_text() override { clear(next_slot()); }
  void other_value() override { clear(next_slot()); }
  void boolean(bool value) override {
    if (next_slot() == Slot::IsError) {
      fields_.is_error = value;
    } else {
      clear(slot_);
    }
  }

  void start_object() override {
    const Slot slot = next_slot();
    if (frames_.empty()) {
      root_is_object_ = true;
      frames_.push_back(Frame::Root);
    } else if (slot == Slot::Message) {
      // A repeated "message" starts afresh, even if the second one has no content.
      fields_.blocks.clear();
      frames_.push_back(Frame::Message);
    } else if (slot == Slot::Block) {
      fields_.blocks.emplace_back();
      frames_.push_back(Frame::Block);
    } else if (slot == Slot::BlockInput) {
      // Emptied so that a duplicate "input" cannot mix its members with those of the earlier one.
      fields_.blocks.back().detail = {};
      frames_.push_back(Frame::Input);
    } else {
      clear(slot);
      frames_.push_back(Frame::Ignored);
    }
    slot_ = Slot::None;  // elements and members of the new container find their own
  }

  void start_array() override {
    const Slot slot = next_slot();
    if (slot == Slot::Content) {
      fields_.blocks.clear();
      frames_.push_back(Frame::Content);
    } else {
      clear(slot);
      frames_.push_back(Frame::Ignored);
    }
    slot_ = Slot::None;  // elements and members of the new container find their own
  }

  void end_object() override { pop(); }
  void end_array() override { pop(); }
  void key(std::string&& name) override { slot_ = slot_for_key(frames_.back(), name); }

 private:
  // The slot of the value now starting. Inside the content array every
  // element is a block; elsewhere the slot was set by the member's key.
  Slot next_slot() {
    // Array elements have no key to set the slot, so it is set here for each one. It is also
    // stored, because boolean() passes slot_ on to clear().
    if (!frames_.empty() && frames_.back() == Frame::Content) return slot_ = Slot::Block;
    return slot_;
  }

  Slot slot_for_key(Frame frame, std::string_view name) {
    switch (frame) {
      case Frame::Root:
        if (name == "type") return Slot::Type;
        if (name == "result") return Slot::Result;
        if (name == "is_error") return Slot::IsError;
        if (name == "message") return Slot::Message;
        return Slot::None;
      case Frame::Message:
        return name == "content" ? Slot::Content : Slot::None;
      case Frame::Block:
        if (name == "type") return Slot::BlockType;
        if (name == "text") return Slot::BlockText;
        if (name == "name") return Slot::BlockName;
        if (name == "input") return Slot::BlockInput;
        return Slot::None;
      case Frame::Input:
        for (size_t i = 0; i < DETAIL_KEYS.size(); ++i) {
          if (name == DETAIL_KEYS[i]) {
            // Remembers which key matched, as Slot::Detail alone does not say: "file_path" sets 1,
            // and text_target then returns detail[1]. The index holds until the next matching key.
            detail_index_ = i;
            return Slot::Detail;
          }
        }
        return Slot::None;
      default:
        return Slot::None;
    }
  }

  std::optional<std::string>* text_target(Slot slot) {
    switch (slot) {
      case Slot::Type:
        return &fields_.type;
      case Slot::Result:
        return &fields_.result;
      case Slot::BlockType:
        return &fields_.blocks.back().type;
      case Slot::BlockText:
        return &fields_.blocks.back().text;
      case Slot::BlockName:
        return &fields_.blocks.back().name;
      case Slot::Detail:
        return &fields_.blocks.back().detail[detail_index_];
      default:
        return nullptr;
    }
  }

  // A value of the wrong kind replaces what an earlier duplicate member held.
  void clear(Slot slot) {
    // With {"result":"a","result":5} the number clears the "a", leaving none. Slots that hold no
    // text have no target and are handled in the switch.
    if (auto* target = text_target(slot)) target->reset();
    switch (slot) {
      case Slot::IsError:
        fields_.is_error.reset();
        break;
      case Slot::Message:
      case Slot::Content:
        fields_.blocks.clear();
        break;
      case Slot::BlockInput:
        fields_.blocks.back().detail = {};
        break;
      default:
        break;
    }
  }

  void pop() {
    // The slot is reset as well, so nothing set inside the closed container carries over to its
    // parent.
    frames_.pop_back();
    slot_ = Slot::None;
  }

  EventFields fields_;
  std::vector<Frame> frames_;
  Slot slot_ = Slot::None;
  size_t detail_index_ = 0;
  bool root_is_object_ = false;
};

}  // namespace

std::optional<EventFields> read_event_fields(std::string_view line) {
  FieldReader reader;
  // A line that breaks off halfway may already have filled some fields; they are discarded with
  // the reader.
  if (!util::read_json(line, reader)) return std::nullopt;
  return reader.take();
}

}  // namespace run
