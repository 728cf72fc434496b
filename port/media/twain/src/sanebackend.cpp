/*
 * Wraps one SANE device handle: it opens and closes the handle, finds options by walking their
 * descriptors by name, reads and writes the scan mode, depth, resolution and area, and passes on
 * the start, parameters, read and cancel calls. Each call copes with a closed handle: Find gives
 * -1, so option reads fail and option writes succeed as no-ops, and the scan calls return
 * SANE_STATUS_INVAL. A setting the device lacks or has inactive is skipped rather than failed, so
 * Apply fails only on a value the device refuses. BackendDevices lists devices without needing a
 * handle.
 */
#include "sanebackend.h"

#include <sane/saneopts.h>

#include <cmath>
#include <cstring>

namespace qn::twain {

namespace {

// A null descriptor counts as inactive, so callers can pass the result of a failed lookup.
bool Active(const SANE_Option_Descriptor* d)
{
    return d && SANE_OPTION_IS_ACTIVE(d->cap);
}

} // namespace

SaneBackend::~SaneBackend() { Close(); }

// Any handle already open is closed first; on failure the handle stays null and the stored name
// keeps its old value.
bool SaneBackend::Open(const std::string& name, std::string& error)
{
    Close();
    SANE_Handle h = nullptr;
    const SANE_Status st = sane_open(name.c_str(), &h);
    if (st != SANE_STATUS_GOOD) {
        error = sane_strstatus(st);
        return false;
    }
    handle_ = h;
    name_ = name;
    return true;
}

void SaneBackend::Close()
{
    if (handle_)
        sane_close(handle_);
    handle_ = nullptr;
}

// Option 0 holds SANE's option count, so the search starts at 1 and ends at the first null
// descriptor; each call is a fresh linear search.
int SaneBackend::Find(const char* name) const
{
    if (!handle_)
        return -1;
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
        if (!d)
            return -1;
        if (d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
}

std::vector<std::string> SaneBackend::Modes() const
{
    std::vector<std::string> out;
    const int i = Find(SANE_NAME_SCAN_MODE);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // Modes come only from a string-list constraint; an inactive option or any other constraint
    // gives an empty list.
    if (Active(d) && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
            out.emplace_back(*s);
    return out;
}

std::vector<int> SaneBackend::Depths() const
{
    std::vector<int> out;
    const int i = Find(SANE_NAME_BIT_DEPTH);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // A SANE word list holds its length in element 0, so the values are elements 1 to that length.
    if (Active(d) && d->constraint_type == SANE_CONSTRAINT_WORD_LIST)
        for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
            out.push_back(d->constraint.word_list[k]);
    return out;
}

bool SaneBackend::GetNumber(const char* name, double& v) const
{
    const int i = Find(name);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // The option must be an active integer or fixed-point value at least one word long.
    if (!Active(d) || d->size < static_cast<SANE_Int>(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return false;
    // The buffer fits the whole option plus one word, so array options are read whole and only
    // their first element is used.
    std::vector<SANE_Word> w(static_cast<std::size_t>(d->size) / sizeof(SANE_Word) + 1);
    if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, w.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    // Fixed-point values are unfixed, so SANE_FIX(300.0) reads as 300.0; integers are taken as
    // they are.
    v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w[0]) : w[0];
    return true;
}

bool SaneBackend::SetNumber(const char* name, double v, std::string& error)
{
    const int i = Find(name);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // An absent, inactive or read-only option counts as success.
    if (!Active(d) || !SANE_OPTION_IS_SETTABLE(d->cap))
        return true; // the device has no such setting: nothing to do
    // Integer options take the rounded value: 299.6 becomes 300.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
    const SANE_Status st = sane_control_option(handle_, i, SANE_ACTION_SET_VALUE, &w, nullptr);
    if (st != SANE_STATUS_GOOD) {
        error = std::string(d->title ? d->title : name) + ": " + sane_strstatus(st);
        return false;
    }
    return true;
}

bool SaneBackend::SetString(const char* name, const std::string& v, std::string& error)
{
    const int i = Find(name);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // An empty string is skipped, so a SaneSettings without a mode keeps the device's current one.
    if (!Active(d) || d->type != SANE_TYPE_STRING || v.empty())
        return true;
    // The zeroed buffer is at least the option's size plus the string and its terminator, so the
    // backend can read its full declared size.
    std::vector<char> buf(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)) + v.size() + 1, '\0');
    std::memcpy(buf.data(), v.c_str(), v.size());
    const SANE_Status st = sane_control_option(handle_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
    if (st != SANE_STATUS_GOOD) {
        error = std::string(d->title ? d->title : name) + ": " + sane_strstatus(st);
        return false;
    }
    return true;
}

SaneSettings SaneBackend::Current() const
{
    SaneSettings s;
    const int i = Find(SANE_NAME_SCAN_MODE);
    const SANE_Option_Descriptor* d = i > 0 ? sane_get_option_descriptor(handle_, i) : nullptr;
    // The mode stays empty when the option is missing, inactive or cannot be read.
    if (Active(d) && d->type == SANE_TYPE_STRING && d->size > 0) {
        std::vector<char> buf(static_cast<std::size_t>(d->size) + 1, '\0');
        if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD)
            s.mode = buf.data();
    }
    double v;
    if (GetNumber(SANE_NAME_BIT_DEPTH, v))
        s.depth = static_cast<int>(v);
    if (GetNumber(SANE_NAME_SCAN_RESOLUTION, v))
        s.resolution = v;
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    // Width is the distance between the edges: top-left 10 and bottom-right 220 give left 10 and
    // width 210.
    if (GetNumber(SANE_NAME_SCAN_TL_X, tlx) && GetNumber(SANE_NAME_SCAN_BR_X, brx)) {
        s.left = tlx;
        s.width = brx - tlx;
    }
    if (GetNumber(SANE_NAME_SCAN_TL_Y, tly) && GetNumber(SANE_NAME_SCAN_BR_Y, bry)) {
        s.top = tly;
        s.height = bry - tly;
    }
    return s;
}

bool SaneBackend::Apply(const SaneSettings& s, std::string& error)
{
    // The mode first: it decides which depths and ranges are active.
    if (!SetString(SANE_NAME_SCAN_MODE, s.mode, error) || !SetNumber(SANE_NAME_BIT_DEPTH, s.depth, error))
        return false;
    // A resolution of 0 or less leaves the device's resolution alone.
    if (s.resolution > 0 && !SetNumber(SANE_NAME_SCAN_RESOLUTION, s.resolution, error))
        return false;
    // The area is set only when both sizes are positive; the far corner is the near corner plus
    // the size.
    if (s.width > 0 && s.height > 0) {
        if (!SetNumber(SANE_NAME_SCAN_TL_X, s.left, error) || !SetNumber(SANE_NAME_SCAN_TL_Y, s.top, error) ||
            !SetNumber(SANE_NAME_SCAN_BR_X, s.left + s.width, error) ||
            !SetNumber(SANE_NAME_SCAN_BR_Y, s.top + s.height, error))
            return false;
    }
    return true;
}

SANE_Status SaneBackend::Start() { return handle_ ? sane_start(handle_) : SANE_STATUS_INVAL; }

SANE_Status SaneBackend::Parameters(SANE_Parameters& p)
{
    return handle_ ? sane_get_parameters(handle_, &p) : SANE_STATUS_INVAL;
}

// With no handle, got is 0 and the status is SANE_STATUS_INVAL.
SANE_Status SaneBackend::Read(unsigned char* data, int max, int& got)
{
    SANE_Int n = 0;
    const SANE_Status st = handle_ ? sane_read(handle_, data, max, &n) : SANE_STATUS_INVAL;
    got = n;
    return st;
}

void SaneBackend::Cancel()
{
    if (handle_)
        sane_cancel(handle_);
}

std::vector<SaneDeviceInfo> BackendDevices()
{
    std::vector<SaneDeviceInfo> out;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for remote devices as well as local ones; a failed query gives an empty
    // list.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    // Null strings in a SANE device entry become empty strings.
    for (const SANE_Device** d = list; *d; ++d)
        out.push_back({(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                       (*d)->model ? (*d)->model : "", (*d)->type ? (*d)->type : ""});
    return out;
}

} // namespace qn::twain
