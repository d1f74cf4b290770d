#pragma once

#include <QString>

namespace tlx {

struct MessageBoxSpec {
    enum class Icon { None, Warning };
    QString text;
    QString title; // empty: the application's title
    Icon icon = Icon::None;
    QString detail; // optional detailed text

    bool operator==(const MessageBoxSpec&) const = default;
};

// The one way the tool tells the operator something: a modal box with an OK button.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Returns once the operator has closed the box.
    void show(const MessageBoxSpec& spec);
    void show(const QString& text) {
        show(MessageBoxSpec{text, {}, MessageBoxSpec::Icon::None, {}});
    }

    bool anyOpen() const { return open_ > 0; }

protected:
    virtual void present(const MessageBoxSpec& spec) = 0;

private:
    int open_ = 0;
};

} // namespace tlx
