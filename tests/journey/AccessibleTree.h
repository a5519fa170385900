#pragma once
// A running program as a screen reader sees it, read over AT-SPI by a11y_tree.py: every object with
// its role, name, states, place on the screen and text. How the journey reads what the window shows
// (status line, time connected, typed ID, checked boxes) and where the keyboard focus is.

#include <string>
#include <vector>

namespace qvpn::test {

struct AccessibleObject {
    int depth = 0;
    std::string role, name, states, text;
    int x = 0, y = 0, width = 0, height = 0;

    bool Has(const std::string& state) const;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

class AccessibleTree {
public:
    // Waits until the accessibility bus announced on `sessionBus` is up; false when it did not come.
    static bool WaitForBus(const std::string& sessionBus, int timeoutMs, std::string* error);

    // Reads the tree of the program named `app` once `until` (a Python regular expression over the
    // printed tree, multi-line) matches it, or at once when `until` is empty; false when it did not
    // match within `timeoutMs` (the last tree is kept) or the program could not be read.
    bool Read(const std::string& sessionBus, const std::string& app, const std::string& until = "",
              int timeoutMs = 20000);

    // The first object of `role` named `name`; nullptr when there is none.
    const AccessibleObject* Find(const std::string& role, const std::string& name) const;
    // Every object of `role`, in tree order.
    std::vector<AccessibleObject> FindAll(const std::string& role) const;
    // The label on the same line as the label `caption`, right of it: what a caption names.
    const AccessibleObject* LabelBeside(const std::string& caption) const;
    // The printed tree, for failure messages.
    const std::string& Text() const { return m_text; }

    // `text` with the characters that mean something in a regular expression escaped.
    static std::string Escape(const std::string& text);

private:
    std::vector<AccessibleObject> m_objects;
    std::string m_text;
};

} // namespace qvpn::test
