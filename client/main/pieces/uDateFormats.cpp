/*
 * Keeps one function-static Formats; InstallFormats resets it to defaults and formats() reads it.
 */
#include "uDateFormats.h"

namespace dpformat {

namespace {

Formats& current()
{
    static Formats f;
    return f;
}

} // namespace

void InstallFormats()
{
    current() = Formats{};
}

const Formats& formats()
{
    return current();
}

} // namespace dpformat
