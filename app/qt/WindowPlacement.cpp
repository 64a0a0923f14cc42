/*
 * Grows the client size by its frame margins, then centres that rectangle.
 */
#include "WindowPlacement.h"

#include <QStyle>

QPoint CentredFrameTopLeft(QSize client, QMargins frame, QRect area)
{
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client.grownBy(frame), area)
        .topLeft();
}
