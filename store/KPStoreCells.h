#pragma once
// The rows of the VIP page and of the movie-coin page: the status row (membership
// state, coin balance), one row per package with its pay button, and the redeem-code
// row. All share one dark look (34, 34, 34), show no selection and are 44 high; a
// package row tells its delegate (the page's controller) which row's pay button was
// tapped, and nothing once the delegate is gone. Made by the pages for each row;
// main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/TableViewCell.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

class KPVIPListContentCellDelegate {
public:
    virtual ~KPVIPListContentCellDelegate() = default;
    virtual void buyBtnPressed(qint64 row) = 0;
};

class KPCoinListContentCellDelegate {
public:
    virtual ~KPCoinListContentCellDelegate() = default;
    virtual void buyBtnPressed(qint64 row) = 0;
};

// The membership state: "会员" with the end of the membership, or "非会员".
class KPVIPListTitleCell final : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPVIPListTitleCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    void loadDataByVIP(bool isVIP);

    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::Label* detail() const { return m_detail; }
    [[nodiscard]] platform::ImageView* vipIcon() const { return m_vipIcon; }

    void layoutSubviews() override;

private:
    platform::Label* m_title = nullptr;
    platform::Label* m_detail = nullptr;
    platform::ImageView* m_vipIcon = nullptr;
};

// The coin balance as the session reports it when the row is made.
class KPCoinListTitleCell final : public platform::TableViewCell {
    Q_OBJECT
public:
    explicit KPCoinListTitleCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::Label* title() const { return m_title; }

    void layoutSubviews() override;

private:
    platform::Label* m_title = nullptr;
};

// Under the status row while a payment of the user's waits for the service's credit.
class KPPaymentConfirmingCell final : public platform::TableViewCell {
    Q_OBJECT
public:
    static constexpr double kHeight = 30;

    explicit KPPaymentConfirmingCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::Label* title() const { return m_title; }

    void layoutSubviews() override;

private:
    platform::Label* m_title = nullptr;
};

// A package: name, price, a detail line (monthly price or saving) and the pay button,
// which starts in its selected look. The page fills the texts. The price is as wide
// as its text, and the detail follows it.
class KPStorePackageCell : public platform::TableViewCell {
    Q_OBJECT
public:
    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::Label* price() const { return m_price; }
    [[nodiscard]] platform::Label* priceDetail() const { return m_priceDetail; }
    [[nodiscard]] platform::Button* payBtn() const { return m_payBtn; }
    [[nodiscard]] platform::ImageView* line() const { return m_line; }
    [[nodiscard]] qint64 rowNum() const { return m_rowNum; }

    // Tells the delegate, when there is one.
    virtual void payBtnAction() = 0;

    void layoutSubviews() override;

protected:
    KPStorePackageCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum, double titleSize,
                       double detailX);

private:
    platform::Label* m_title = nullptr;
    platform::Label* m_price = nullptr;
    platform::Label* m_priceDetail = nullptr;
    platform::Button* m_payBtn = nullptr;
    platform::ImageView* m_line = nullptr;
    qint64 m_rowNum = 0;
    double m_detailX = 0;
};

class KPVIPListContentCell final : public KPStorePackageCell {
    Q_OBJECT
public:
    KPVIPListContentCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum);

    [[nodiscard]] KPVIPListContentCellDelegate* VIPListContentCellDelegate() const { return m_delegate.get(); }
    void setVIPListContentCellDelegate(KPVIPListContentCellDelegate* delegate) { m_delegate.reset(delegate); }

    void payBtnAction() override;

private:
    KPWeakDelegate<KPVIPListContentCellDelegate> m_delegate;
};

class KPCoinListContentCell final : public KPStorePackageCell {
    Q_OBJECT
public:
    KPCoinListContentCell(CellStyle style, const QString& reuseIdentifier, qint64 rowNum);

    [[nodiscard]] KPCoinListContentCellDelegate* CoinListContentCellDelegate() const { return m_delegate.get(); }
    void setCoinListContentCellDelegate(KPCoinListContentCellDelegate* delegate) { m_delegate.reset(delegate); }

    void payBtnAction() override;

private:
    KPWeakDelegate<KPCoinListContentCellDelegate> m_delegate;
};

// "兑换码" with a card picture and a disclosure mark; laid out once when made.
class KPStoreActivateCardCell : public platform::TableViewCell {
    Q_OBJECT
public:
    [[nodiscard]] platform::Label* title() const { return m_title; }
    [[nodiscard]] platform::ImageView* card() const { return m_card; }

protected:
    KPStoreActivateCardCell(CellStyle style, const QString& reuseIdentifier);

private:
    platform::Label* m_title = nullptr;
    platform::ImageView* m_card = nullptr;
};

class KPVIPActivateCardCell final : public KPStoreActivateCardCell {
    Q_OBJECT
public:
    explicit KPVIPActivateCardCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});
};

class KPCoinActivateCardCell final : public KPStoreActivateCardCell {
    Q_OBJECT
public:
    explicit KPCoinActivateCardCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});
};
