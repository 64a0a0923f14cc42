#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window's frame goes so that the whole frame, title bar included, is centred on `area`.
QPoint CentredFrameTopLeft(QSize client, QMargins frame, QRect area);
