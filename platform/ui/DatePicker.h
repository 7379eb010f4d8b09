#pragma once
// A date wheel, drawn simply: the chosen date in the middle between its neighbours; a
// drag up or down turns it by a day (or minute) per 32 points and sends ValueChanged.
// 320 x 216 points by default.

#include "platform/ui/Control.h"

#include <QDateTime>
#include <QLocale>

namespace platform {

class DatePicker : public Control {
    Q_OBJECT
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };

    explicit DatePicker(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode);
    [[nodiscard]] QDateTime date() const { return m_date; }
    // Kept within the minimum and maximum; sends no ValueChanged.
    void setDate(const QDateTime& date, bool animated = false);
    [[nodiscard]] QDateTime minimumDate() const { return m_minimum; }
    void setMinimumDate(const QDateTime& date);
    [[nodiscard]] QDateTime maximumDate() const { return m_maximum; }
    void setMaximumDate(const QDateTime& date);
    [[nodiscard]] QLocale locale() const { return m_locale; }
    void setLocale(const QLocale& locale);

    // What a turn of the wheel does: moves by steps (days or minutes) and sends
    // ValueChanged.
    void turnBy(int steps);

    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    [[nodiscard]] QDateTime clamp(const QDateTime& date) const;
    [[nodiscard]] QString textFor(const QDateTime& date) const;

    Mode m_mode = Mode::DateAndTime;
    QDateTime m_date;
    QDateTime m_minimum;
    QDateTime m_maximum;
    QLocale m_locale;
    double m_trackY = 0;
};

}  // namespace platform
