#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Small value types shared by the data module and its callers.

// Praise and needs-improvement sums (the second is zero or negative).
struct TScorePair
{
    int by = 0;
    int pp = 0;
    int total() const { return by + pp; }
    friend bool operator==(const TScorePair&, const TScorePair&) = default;
};

// Attendance counts of one record; present students are not counted.
struct TKQCounts
{
    int late = 0;
    int absent = 0;
    int leave = 0;
    friend bool operator==(const TKQCounts&, const TKQCounts&) = default;
};

// Run-wide settings from the user's parameters.
struct TDPSettings
{
    int showScore = 0;  // 0 praise and needs-improvement separately, 1 total only, 2 none
    int groupRule = 0;  // 0 group = sum of its members, 1 groups and students scored separately
    int rangeSpeed = 0; // roll-call speed; 5 once the parameters were read without a value
};

// The codes a visual element stands for travel on the element itself: its hint (a text) and its
// tag (an integer), kept as dynamic properties so any widget can carry them.
inline constexpr char kHintProperty[] = "quorixHint";
inline constexpr char kTagProperty[] = "quorixTag";

inline QString ElementHint(const QObject* element)
{
    return element ? element->property(kHintProperty).toString() : QString();
}
inline void SetElementHint(QObject* element, const QString& hint)
{
    element->setProperty(kHintProperty, hint);
}
inline int ElementTag(const QObject* element)
{
    return element ? element->property(kTagProperty).toInt() : 0;
}
inline void SetElementTag(QObject* element, int tag)
{
    element->setProperty(kTagProperty, tag);
}
