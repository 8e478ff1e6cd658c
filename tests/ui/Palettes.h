// SPDX-License-Identifier: GPL-3.0-or-later
// The palettes the windows are tried in: the platform's own light one and a dark one as a
// dark desktop theme gives it (light text on near-black), for the tests and the screenshots.
#pragma once

#include <QColor>
#include <QPalette>

namespace uitest {

inline QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x2d), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
    // Active and Inactive share every colour, so a window looks the same when it loses the focus.
    // Setting them leaves Disabled untouched, hence the separate calls below.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        // Alternate rows take the window's 0x2d against the base's 0x1e, which keeps them apart.
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
        // Black, unlike the other text roles, because the highlight is a fairly bright blue.
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
        // The bevel shades step down around the button's 0x3a: Light 0x50 and Midlight 0x44 above
        // it, Mid 0x30 and Dark 0x18 below.
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x44, 0x44, 0x44));
        p.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        p.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x18));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    // 0x80 lies between the normal text's 0xe6 and the window's 0x2d, so disabled text is dimmed
    // but still readable.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    // A disabled field takes the window's colour in place of the darker base and so blends into
    // its surroundings.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    return p;
}

}  // namespace uitest
