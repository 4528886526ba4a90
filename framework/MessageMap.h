// Message routing: each class keeps one static table from messages to its handlers.
//
// A class overrides LookupMessageMap() to return its table, which names its base class's table;
// dispatch walks from the most derived table to the base and calls the first matching entry.
#pragma once

#include "Icon.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace fw {

class PaintContext;

enum class MessageKind {
    Command,             // a click of control `id`, or a menu command `id`
    SystemCommand,       // a window-menu command `command` with `parameter`
    Paint,               // the window needs painting
    IconEraseBackground, // erase the minimised window's background in `context`
    QueryDragIcon,       // which picture to show while the minimised window is dragged
    Destroy,             // the window is being destroyed
};

struct Message {
    explicit Message(MessageKind messageKind, int commandId = 0)
        : kind(messageKind), id(commandId) {}

    MessageKind kind;
    int id;
    unsigned command = 0;
    std::intptr_t parameter = 0;
    PaintContext* context = nullptr;
    Icon result; // the answer to QueryDragIcon
};

class CommandTarget;

struct MessageEntry {
    MessageKind kind;
    int id; // only for Command
    std::function<void(CommandTarget&, Message&)> call;
};

struct MessageMap {
    const MessageMap* base;
    std::vector<MessageEntry> entries;

    MessageMap(const MessageMap* baseMap, std::initializer_list<MessageEntry> table)
        : base(baseMap), entries(table) {}
};

// Anything that receives messages through a table: dialogs and the application.
class CommandTarget {
public:
    CommandTarget() = default;
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;
    virtual ~CommandTarget() = default;

    // The message-map lookup: the table of the object's own class.
    virtual const MessageMap* LookupMessageMap() const;
    // Calls the handler the tables give for the message; false when none does.
    bool Dispatch(Message& message);
};

// Entry builders. T is the class whose member handles the message.
namespace route {

template <class T> MessageEntry Clicked(int id, void (T::*handler)()) {
    return {MessageKind::Command, id,
            [handler](CommandTarget& target, Message&) { (static_cast<T&>(target).*handler)(); }};
}

template <class T> MessageEntry Command(int id, void (T::*handler)()) {
    return Clicked(id, handler);
}

template <class T> MessageEntry SystemCommand(void (T::*handler)(unsigned, std::intptr_t)) {
    return {MessageKind::SystemCommand, 0, [handler](CommandTarget& target, Message& message) {
                (static_cast<T&>(target).*handler)(message.command, message.parameter);
            }};
}

template <class T> MessageEntry Paint(void (T::*handler)()) {
    return {MessageKind::Paint, 0,
            [handler](CommandTarget& target, Message&) { (static_cast<T&>(target).*handler)(); }};
}

template <class T> MessageEntry QueryDragIcon(Icon (T::*handler)()) {
    return {MessageKind::QueryDragIcon, 0, [handler](CommandTarget& target, Message& message) {
                message.result = (static_cast<T&>(target).*handler)();
            }};
}

template <class T> MessageEntry Destroy(void (T::*handler)()) {
    return {MessageKind::Destroy, 0,
            [handler](CommandTarget& target, Message&) { (static_cast<T&>(target).*handler)(); }};
}

} // namespace route

} // namespace fw
