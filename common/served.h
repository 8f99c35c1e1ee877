// The records of the call being served. A call object owns the state of one
// call, one plain record per module, and serves each record while it lives;
// a module reaches its own record through its accessor (term::device(),
// supervise::keys(), ...), which lands here. Nothing of a call is global, so
// a test starts from a fresh call simply by making one.
#pragma once
#include <tuple>
#include <typeinfo>

namespace velk::common {

// A module asked for its record while no call serves one: a fault of the
// program, never of a caller, so it is told on standard error (naming the
// record) and the program stops there.
[[noreturn]] void nothing_served(const std::type_info& record);

// Serves one record for as long as it lives. The calls that serve a record
// form a stack, newest on top: the newest call still alive is the one
// served, whichever of them ends first.
template <class Record>
class serve {
public:
    explicit serve(Record& r) : record_(&r), older_(newest_) {
        if (older_) older_->newer_ = this;
        newest_ = this;
        served_ = record_;
    }
    ~serve() {
        if (older_) older_->newer_ = newer_;
        if (newer_) {
            newer_->older_ = older_;
            return;
        }
        newest_ = older_;
        served_ = older_ ? older_->record_ : nullptr;
    }
    serve(const serve&) = delete;
    serve& operator=(const serve&) = delete;

    // The record of the newest live call; null when none serves one.
    static Record* served() { return served_; }

private:
    static inline serve* newest_ = nullptr;
    // newest_'s record, kept apart so an accessor costs one load.
    static inline Record* served_ = nullptr;
    Record* record_;
    serve* older_;
    serve* newer_ = nullptr;
};

template <class Record>
Record& served() {
    Record* r = serve<Record>::served();
    if (!r) [[unlikely]]
        nothing_served(typeid(Record));
    return *r;
}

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
