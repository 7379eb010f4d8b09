// The purchase records and the texts the personal pages compute from replies, fed with
// whatever JSON the target derives: an order's price is always set (money with two
// decimals) and so is its state, except for an exchange for coins not yet done, which
// has none to tell, a bought film always has a validity text and colour, a day is a
// day or the text as sent, and the nickname rule never takes a text it should not.

#include "tests/fuzz/FuzzRecordSet.h"

#include "common/KPPurchasedTableViewCell.h"
#include "personal/KPChangeViewController.h"
#include "purchase/KPStoreReplyModels.h"
#include "store/KPPurchasedRecordModel.h"
#include "store/KPPurchasedRecordsTableViewCell.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isNickname(const QString& text)
{
    if (text.size() < 2 || text.size() > 12)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!ascii && !(u >= 0x4E00 && u <= 0x9FA5))
            return false;
    }
    return true;
}

void buildPersonal(const QJsonValue& value, bool)
{
    const QJsonObject object = value.toObject();
    const KPPurchasedRecordModel page(object);
    static const QRegularExpression money(QStringLiteral("￥-?[0-9]+\\.[0-9]{2}"));
    for (const KPRecordModel& record : page.contents) {
        const KPPurchasedRecordsTableViewCell::Texts texts = KPPurchasedRecordsTableViewCell::textsFor(record);
        const bool stateless = record.payMethod == QLatin1String("f_coin") && record.status == 0
                               && KPPurchasedRecordsTableViewCell::changtoyingbiCoin(record.yingbi_Desc).isEmpty();
        if (texts.price.isEmpty() || texts.state.isEmpty() != stateless || !texts.colour.isValid())
            __builtin_trap();
        if (texts.price.contains(QChar(u'￥')) && !money.match(texts.price).hasMatch())
            __builtin_trap();
    }
    const KPRecordModel single(object);
    (void)KPPurchasedRecordsTableViewCell::changtoyingbiCoin(single.yingbi_Desc);

    const KPPurchasedReturnModel films(object);
    for (const KPPurchasedInfoModel& film : films.contentArray) {
        const KPPurchasedTableViewCell::Validity validity = KPPurchasedTableViewCell::validity(film);
        if (validity.text.isEmpty() || !validity.colour.isValid())
            __builtin_trap();
    }

    if (value.isString()) {
        const QString text = value.toString();
        if (KPChangeViewController::isValidNickname(text) != isNickname(text))
            __builtin_trap();
        (void)KPRecordModel::timeFormatted(text);
    }
}

const fuzzrecords::Register registration(buildPersonal);

}  // namespace
