// The contract every accessible text answers, whatever it cuts its text into:
// checked at the offsets where readers go wrong (the start, one in, the middle,
// the last character and the end).
#pragma once

#include <QAccessible>
#include <QString>
#include <QtTest>

#include <vector>

namespace testsupport {

struct TextAnswer {
    QString text;
    int from = -1;
    int to = -1;
};

inline std::vector<int> OffsetsWorthAsking(int length)
{
    std::vector<int> offsets{0, 1, length / 2, length - 1, length};
    std::erase_if(offsets, [&](int offset) { return offset < 0 || offset > length; });
    return offsets;
}

// For each boundary and offset: the unit at the offset holds it (at the end,
// the empty unit there or a unit ending there), the units before and after
// adjoin it or are empty at the text's ends, every answer is the text of its
// range; and the attribute runs, joined, cover the text with no empty run.
// Returns the first broken promise, empty when all hold.
inline QString BrokenTextPromise(QAccessibleTextInterface* text)
{
    const int length = text->characterCount();
    const QString all = text->text(0, length);
    if (all.size() != length)
        return QStringLiteral("text(0, length) has %1 characters of %2").arg(all.size()).arg(length);
    auto ask = [&](auto query, int offset, QAccessible::TextBoundaryType boundary) {
        TextAnswer answer;
        answer.text = (text->*query)(offset, boundary, &answer.from, &answer.to);
        return answer;
    };
    auto where = [](const char* what, int boundary, int offset, const TextAnswer& a) {
        return QStringLiteral("%1, boundary %2, offset %3: [%4, %5) \"%6\"")
            .arg(QLatin1String(what))
            .arg(boundary)
            .arg(offset)
            .arg(a.from)
            .arg(a.to)
            .arg(a.text.left(40));
    };
    for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                          QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        for (int offset : OffsetsWorthAsking(length)) {
            const TextAnswer at = ask(&QAccessibleTextInterface::textAtOffset, offset, boundary);
            const bool holds = offset < length ? at.from <= offset && offset < at.to
                                               : at.to == length && at.from <= length;
            if (!holds || at.from < 0 || at.text != all.mid(at.from, at.to - at.from))
                return where("at", boundary, offset, at);
            const TextAnswer before = ask(&QAccessibleTextInterface::textBeforeOffset, offset, boundary);
            const bool beforeAdjoins = at.from == 0 ? before.from == 0 && before.to == 0
                                                    : before.to == at.from && before.from < before.to;
            if (!beforeAdjoins || before.text != all.mid(before.from, before.to - before.from))
                return where("before", boundary, offset, before);
            const TextAnswer after = ask(&QAccessibleTextInterface::textAfterOffset, offset, boundary);
            const bool afterAdjoins = at.to == length ? after.from == length && after.to == length
                                                      : after.from == at.to && after.from < after.to;
            if (!afterAdjoins || after.text != all.mid(after.from, after.to - after.from))
                return where("after", boundary, offset, after);
        }
    }
    for (int offset : OffsetsWorthAsking(length)) {
        int from = -1, to = -1;
        text->attributes(offset, &from, &to);
        const bool holds = offset < length ? from <= offset && offset < to : to == length && from <= to;
        if (!holds)
            return QStringLiteral("attribute run at %1: [%2, %3)").arg(offset).arg(from).arg(to);
    }
    for (int offset = 0; offset < length;) {
        int from = -1, to = -1;
        text->attributes(offset, &from, &to);
        if (from != offset || to <= from)
            return QStringLiteral("the attribute runs stop covering at %1: [%2, %3)").arg(offset).arg(from).arg(to);
        offset = to;
    }
    return {};
}

}  // namespace testsupport
