#pragma once

#include <QString>

#include <map>

namespace tlx {

// A control array: elements exist at some indices only. Operations on an absent index fail
// (return false) and change nothing, so callers can simply go on.
template <typename T> class ControlArray {
public:
    void add(int index, T* control) { elements_[index] = control; }
    T* at(int index) const {
        const auto it = elements_.find(index);
        return it == elements_.end() ? nullptr : it->second;
    }
    template <typename F> bool with(int index, F&& operation) const {
        T* control = at(index);
        if (!control)
            return false;
        operation(*control);
        return true;
    }
    const std::map<int, T*>& elements() const { return elements_; }

private:
    std::map<int, T*> elements_;
};

// Splits "txtValue(5)" into "txtValue" and 5; a plain name gives index -1.
struct ArrayName {
    QString base;
    int index = -1;
};
ArrayName splitArrayName(const QString& name);

} // namespace tlx
