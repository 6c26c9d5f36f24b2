#pragma once
// One patient master record: registration, personal data and examination findings, each a field
// with a get and a let of the same name (p.sPatn_Name(), p.sPatn_Name(QStringLiteral("..."))).
// The fields are listed once, in ORVI_PATNMAST_FIELDS; everything else (members, accessors,
// defaults, access by name, the QVariantMap form) is generated from that list.
//
// A new record has every text empty, every number 0, nIs_Active false, dtRegn_Dt and dtAdd_On
// at the current date and time (the UI services' clock), and a debug id one above the last one
// given out in the program.
#include "support/raisederror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// X(type, name) for every field, in the order of the record's interface.
#define ORVI_PATNMAST_FIELDS(X)                                                                                \
    /* registration */                                                                                        \
    X(qint32, nRegn_No) X(QString, sMRF_No) X(QDateTime, dtRegn_Dt)                                           \
    /* person */                                                                                              \
    X(QString, sPatn_Name) X(qint32, nAge) X(QString, sSex)                                                   \
    /* history */                                                                                             \
    X(QString, sDur_DM) X(QString, sFH) X(QString, sSmoking) X(QString, sDPN) X(QString, sDR)                \
    X(QString, sDN) X(QString, sDSLPD) X(QString, sHTN) X(QString, sOB)                                       \
    /* blood pressure */                                                                                      \
    X(QString, sBP_St) X(QString, sBP_Sit) X(QString, sBP_Sup)                                                \
    /* measurements */                                                                                        \
    X(QString, sHt) X(QString, sWt) X(QString, sBMI) X(QString, sWaist) X(QString, sHip) X(QString, sWH_Ratio) \
    /* systems */                                                                                             \
    X(QString, sCVS) X(QString, sRS) X(QString, sCNS) X(QString, sAbdomen)                                    \
    /* limbs */                                                                                               \
    X(QString, sRL_1) X(QString, sLL_1) X(QString, sRL_2) X(QString, sLL_2) X(QString, sRL_3) X(QString, sLL_3) \
    /* scores */                                                                                              \
    X(qint32, nFER) X(qint32, nSAss_Q) X(qint32, nMNS)                                                        \
    /* right/left F items */                                                                                  \
    X(QString, sRF_1) X(QString, sLF_1) X(QString, sRF_2) X(QString, sLF_2) X(QString, sRF_3)                 \
    X(QString, sLF_3) X(QString, sRF_4) X(QString, sLF_4) X(QString, sRF_5) X(QString, sLF_5)                 \
    X(QString, sRF_6) X(QString, sLF_6) X(QString, sRF_7) X(QString, sLF_7) X(QString, sRF_8)                 \
    X(QString, sLF_8) X(QString, sRF_9) X(QString, sLF_9) X(QString, sRF_10) X(QString, sLF_10)               \
    X(QString, sRF_11) X(QString, sLF_11) X(QString, sRF_12) X(QString, sLF_12) X(QString, sRF_13)            \
    X(QString, sLF_13)                                                                                        \
    /* right/left E items */                                                                                  \
    X(QString, sRE_1) X(QString, sLE_1) X(QString, sRE_2) X(QString, sLE_2) X(QString, sRE_3)                 \
    X(QString, sLE_3) X(QString, sRE_4) X(QString, sLE_4) X(QString, sRE_5) X(QString, sLE_5)                 \
    X(QString, sRE_6) X(QString, sLE_6)                                                                       \
    /* BC items */                                                                                            \
    X(QString, sBC_1) X(QString, sBC_2) X(QString, sBC_3) X(QString, sBC_4) X(QString, sBC_5)                 \
    X(QString, sBC_6) X(QString, sBC_7) X(QString, sBC_8) X(QString, sBC_9) X(QString, sBC_10)                \
    /* Hm items */                                                                                            \
    X(QString, sHm_1) X(QString, sHm_2) X(QString, sHm_3) X(QString, sHm_4) X(QString, sHm_5)                 \
    X(QString, sHm_6) X(QString, sHm_7) X(QString, sHm_8) X(QString, sHm_9)                                  \
    /* UA items */                                                                                            \
    X(QString, sUA_1) X(QString, sUA_2) X(QString, sUA_3) X(QString, sUA_4) X(QString, sUA_5)                 \
    /* ECG */                                                                                                 \
    X(QString, sEcg_WNL) X(QString, sEcg_Ihd) X(QString, sEcg_Ihd1)                                           \
    /* other */                                                                                               \
    X(QString, sOthers)                                                                                       \
    /* bookkeeping */                                                                                         \
    X(bool, nIs_Active) X(qint32, nAdd_By) X(QDateTime, dtAdd_On)

namespace orvi {

class PatnMast {
public:
    // The error a failing get or let raises: 9999 above the object-error base.
    static constexpr quint32 kErrorNumber = 0x80040000u + 9999u;
    static constexpr const char* kErrorDescription = "An unknown error has occurred!";

    PatnMast();

#define ORVI_PATNMAST_ACCESSORS(T, name)                                                                      \
    [[nodiscard]] T name() const { return m_##name; }                                                          \
    void name(const T& value) { m_##name = value; }
    ORVI_PATNMAST_FIELDS(ORVI_PATNMAST_ACCESSORS)
#undef ORVI_PATNMAST_ACCESSORS

    // The instance's debug id (an int in the variant).
    [[nodiscard]] QVariant ClassDebugID() const { return QVariant(m_classDebugId); }

    // Field names in interface order.
    [[nodiscard]] static QStringList fieldNames();
    [[nodiscard]] static int fieldCount();

    // Access by field name. An unknown name, or a value that cannot be the field's type, raises
    // the record's error ("PatnMast:<field> Property Get/Let") and changes nothing.
    [[nodiscard]] QVariant value(const QString& field) const;
    [[nodiscard]] bool setValue(const QString& field, const QVariant& value);

    // The record as a map keyed by field name: text as QString, numbers as int, nIs_Active as
    // bool, dates as QDateTime; ready for a database row or QJsonObject::fromVariantMap.
    [[nodiscard]] QVariantMap toVariantMap() const;
    // Stores the map's fields; fields the map does not name keep their values. Besides the
    // field's own type it takes what a database or JSON hands back: whole numbers as double or
    // text, dates as ISO 8601 text, nIs_Active as 0/1/-1 or "true"/"false", null for text. Either
    // every entry is stored or none (the first bad entry is the error).
    [[nodiscard]] bool fromVariantMap(const QVariantMap& map);

    [[nodiscard]] const RaisedError& lastError() const { return m_error; }

private:
    struct Field;
    static const Field* findField(const QString& name);
    static const Field* fieldTable(int& count);
    bool raise(const QString& field, const char* kind) const;

#define ORVI_PATNMAST_MEMBER(T, name) T m_##name{};
    ORVI_PATNMAST_FIELDS(ORVI_PATNMAST_MEMBER)
#undef ORVI_PATNMAST_MEMBER
    qint32 m_classDebugId = 0;
    mutable RaisedError m_error;
};

} // namespace orvi
