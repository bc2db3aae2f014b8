#pragma once

#include "platform/geometry.h"

#include <QString>

#include <optional>

namespace pilo {

// This application's name among the suite's siblings; the file it writes is this + ".json".
inline const QString kSuiteOwnId = QStringLiteral("zovizadud");
// The sibling whose pulses and activation stamps this application answers.
inline const QString kSuitePartnerId = QStringLiteral("notes");

// One handle as the suite sees it. In the files and in the arrangement its rectangles are suite
// coordinates (top-left origin at the primary screen's top, y down); the application's own
// snapshot is in system coordinates until the coordinator converts it.
struct SuiteSnapshot {
    Rect bounds;
    // The visible frame of the screen the handle is on.
    Rect area;
    // None: the free icon.
    std::optional<DockEdge> edge;
    bool visible = false;
    // Being dragged, or gliding into place.
    bool dragging = false;

    friend bool operator==(const SuiteSnapshot&, const SuiteSnapshot&) = default;
};

// Where a handle should go to line up with a sibling's.
struct SuiteTarget {
    Rect bounds;
    std::optional<DockEdge> edge;
    // Centre to centre, from where the handle is now.
    double distance = 0;

    friend bool operator==(const SuiteTarget&, const SuiteTarget&) = default;
};

// A sibling's handle, by its suite id.
struct SuitePeer {
    QString id;
    SuiteSnapshot snapshot;
};

}  // namespace pilo
