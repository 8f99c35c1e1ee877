// The records of the call being served. A call object owns the state of one
// call, one plain record per module, and serves each record while it lives;
// a module reaches its own record through its accessor (term::device(),
// supervise::keys(), ...), which lands here. Nothing of a call is global, so
// a test starts from a fresh call simply by making one.
#pragma once
#include <tuple>

namespace velk::common {

template <class Record>
struct serving {
    static inline Record* record = nullptr;
};

template <class Record>
Record& served() {
    return *serving<Record>::record;
}

// Serves one record for as long as it lives. The newest call is the one
// served; an older one going away later leaves it served.
template <class Record>
class serve {
public:
    explicit serve(Record& r) : record_(&r) { serving<Record>::record = record_; }
    ~serve() {
        if (serving<Record>::record == record_) serving<Record>::record = nullptr;
    }
    serve(const serve&) = delete;
    serve& operator=(const serve&) = delete;

private:
    Record* record_;
};

// A layer's part of a call: its modules' records, each fresh and served while
// the part lives. A layer's call derives from the call of the layer below and
// adds its own records, so making the top one makes the whole call.
template <class... Records>
class records {
public:
    records() = default;
    records(const records&) = delete;
    records& operator=(const records&) = delete;

protected:
    // The record this part holds, whether or not it is the one served now: a
    // call that ends undoes what it did itself, even after a newer call.
    template <class Record>
    Record& own() {
        return std::get<Record>(held_);
    }

private:
    std::tuple<Records...> held_{};
    std::tuple<serve<Records>...> serving_{std::get<Records>(held_)...};
};

}  // namespace velk::common
