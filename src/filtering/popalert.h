#pragma once
// The popup definition of a filter (owner kind 1) or an alarm (owner kind 5); every filter hit
// carries a copy. Stored one row per owner.

#include "core/storageflags.h"
#include "core/colors.h"

#include <QString>
#include <QStringList>

namespace tarvex {

class TDataAccess;

enum TFontStyleBit { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TPopAlert : public TStorageFlags {
public:
    enum TDim { pdWidth = 0, pdHeight = 1, pdFontSize = 2, pdFlashInterval = 3, pdTimeout = 4 };

    // Display settings at their defaults, disabled, new.
    TPopAlert(int ownerId, int ownerKind);

    int OwnerId() const { return m_ownerId; }
    int OwnerKind() const { return m_ownerKind; }

    bool Enabled() const { return m_enabled; }
    const QString& Title() const { return m_title; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FontSize() const { return m_fontSize; }
    int FlashInterval() const { return m_flashInterval; }
    int Timeout() const { return m_timeout; }
    TColor Colour() const { return m_colour; }
    TColor FontColour() const { return m_fontColour; }
    const QString& FontName() const { return m_fontName; }
    int FontStyleBits() const { return m_fontStyle; }
    bool DoFlash() const { return m_doFlash; }
    const QString& FormatStr() const { return m_formatStr; }
    // Index 0 show on filter hits, 1 on traffic-monitor hits.
    bool Usage(int index) const;
    int GetUsageBits() const;
    // Index 0..4 as TDim; other indexes read -1.
    int Dim(int index) const;
    // Index 0 background, 1 font colour; other indexes read 0.
    TColor ColourAt(int index) const;

    // The expanded text shown in the window, filled by the caller before showing.
    QStringList Lines;

    void SetEnabled(bool value);
    void SetDim(int index, int value);
    void SetColour(int index, TColor colour);
    void SetDoFlash(bool value);
    void SetFontStyleBits(int bits);
    void SetUsage(int index, bool value);
    // Sets both usage bits without marking the definition modified.
    void SetUsageBits(int bits);
    // Compared ignoring case.
    void SetFontName(const QString& name);
    // An empty title is ignored; any other is stored and marks the definition modified.
    void SetTitle(const QString& title);
    // Kept unchanged when equal (exactly) or when "<" and ">" are not balanced in number.
    void SetFormatStr(const QString& text);

    // Empties the lines and puts the display settings back to their defaults.
    void Reset();
    // Everything but the owner id and the storage flags.
    void CopyFrom(const TPopAlert& source);
    // The application title, " - " and the title.
    QString GetCaption() const;

    void Load(TDataAccess& db);
    void Save(TDataAccess& db);

private:
    int m_ownerId;
    int m_ownerKind;
    bool m_enabled = false;
    QString m_title;
    int m_width = 0;
    int m_height = 0;
    TColor m_colour = 0;
    TColor m_fontColour = 0;
    QString m_fontName;
    int m_fontSize = 0;
    int m_fontStyle = 0;
    bool m_doFlash = true;
    int m_flashInterval = 0;
    int m_timeout = 0;
    QString m_formatStr;
    bool m_filterHitOn = true;
    bool m_occurrenceHitOn = false;
};

} // namespace tarvex
