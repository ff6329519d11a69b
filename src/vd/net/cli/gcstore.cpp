// Store transactions: the shop's selection and item list, the forms, purchases, phone
// requests, queries and quotes, with the replies that fill them. The values the server
// sends back are its own; the client passes them through. Game thread only.
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "net/msg/msg.h"
#include "net/services/lrmencrypt/lrmencrypt.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const unsigned FORM_TEXTS     = 16;
const unsigned PURCHASE_TEXTS = 14;
const unsigned PURCHASE_CARD  = 5;     // the 32-character text, sent encrypted with the last one
const unsigned PURCHASE_CODE  = 13;
const unsigned PURCHASE_EXPIRY = 7;    // "m/yy" becomes "0m/yy"
const unsigned CARD_SHOWN_CHARS = 4;   // the part of the card text sent in the clear
// Field sizes in wide characters, terminator included, in the order of the caller's texts.
const unsigned FORM_CHARS[FORM_TEXTS]         = { 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64 };
const unsigned PURCHASE_CHARS[PURCHASE_TEXTS] = { 64, 64, 28, 4, 4, 32, 12, 8, 32, 28, 64, 64, 10, 6 };
// Must be the sum of FORM_CHARS, as the next constant must be that of PURCHASE_CHARS. The
// assertion in the Texts constructor catches a table changed without its total.
const unsigned FORM_TEXT_CHARS_TOTAL     = 680;
const unsigned PURCHASE_TEXT_CHARS_TOTAL = 420;

// Texts cut to their fields, back to back in one buffer.
template <unsigned COUNT, unsigned TOTAL> struct Texts {
    wchar_t   chars[TOTAL];
    // Points into this object's own chars. A copied Texts would still point into the original, so
    // it must stay where it was built.
    wchar_t * at[COUNT];

    // A null array, or a null entry in it, gives empty fields. For the form, text 0 starts at 0,
    // text 1 at 64, text 2 at 64 + 16 = 80.
    Texts (const unsigned sizes[COUNT], const wchar_t * const texts[COUNT]) {
        wchar_t * next = chars;
        for (unsigned i = 0; i < COUNT; ++i) {
            at[i] = next;
            StrCopy(next, texts && texts[i] ? texts[i] : L"", sizes[i]);
            next += sizes[i];
        }
        ASSERT(next == chars + TOTAL);
    }
    // Wipes the whole buffer, as it can hold card data; a plain memset just before the object dies
    // could be optimized away.
    ~Texts () { MemZeroSecure(chars, sizeof(chars)); }
};

// Base of the transactions that answer with an error and perhaps one number. The number stays 0
// unless NetCliRecvStoreValue fills it before Complete runs.
class CTransStoreValue : public NetCliTrans {
public:
    CTransStoreValue (uint32_t code, bool withValue) : NetCliTrans(code, NET_PROTOCOL_AUTH), m_withValue(withValue),
        m_value(0) {}

    void Complete () override {
        const uint32_t result[] = { m_error, m_value };
        // The receiver can tell the two forms apart by length: 8 bytes with the value, 4 with the
        // error alone.
        NetCliPostResult(NET_RESULT_STORE_VALUE, result, m_withValue ? sizeof(result) : sizeof(result[0]));
    }

    bool     m_withValue;
    uint32_t m_value;       // message 28
};

// Posts the error only; NetCliRecvStoreValue has no case for its code, so a value sent for it is
// ignored.
class CTransShopSelect : public CTransStoreValue {
public:
    explicit CTransShopSelect (uint32_t value) : CTransStoreValue(NET_TRANS_SHOP_SELECT, false), m_select(value) {}

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_SHOP_SELECT, m_serial, m_select };
        NetCliSendArgs(args, ARRSIZE(args));
    }

private:
    uint32_t m_select;
};

// Keeps its own copy of the numbers and texts, so Send does not depend on the caller's arrays
// still being there.
class CTransStoreForm : public CTransStoreValue {
public:
    CTransStoreForm (const uint32_t values[5], const wchar_t * const texts[FORM_TEXTS])
        : CTransStoreValue(NET_TRANS_STORE_FORM, true), m_texts(FORM_CHARS, texts) {
        memcpy(m_values, values, sizeof(m_values));
    }

    void Send () override {
        // 23 arguments: the message and serial, five values at 2 to 6, then the sixteen texts at 7
        // to 22.
        MsgArg args[2 + 5 + FORM_TEXTS] = { AUTH_SEND_STORE_FORM, m_serial };
        for (unsigned i = 0; i < 5; ++i)
            args[2 + i] = m_values[i];
        for (unsigned i = 0; i < FORM_TEXTS; ++i)
            args[7 + i] = (MsgArg)m_texts.at[i];
        NetCliSendArgs(args, ARRSIZE(args));
    }

private:
    uint32_t                              m_values[5];
    Texts<FORM_TEXTS, FORM_TEXT_CHARS_TOTAL> m_texts;
};

class CTransStoreText : public CTransStoreValue {
public:
    // Null counts as empty, and longer input is cut to 63 and 15 characters to leave room for the
    // terminator.
    CTransStoreText (const wchar_t text64[], const wchar_t text16[]) : CTransStoreValue(NET_TRANS_STORE_TEXT, true) {
        StrCopy(m_text64, text64 ? text64 : L"", ARRSIZE(m_text64));
        StrCopy(m_text16, text16 ? text16 : L"", ARRSIZE(m_text16));
    }
    // The second text is a password: it leaves no copy behind.
    ~CTransStoreText () override {
        MemZeroSecure(m_text64, sizeof(m_text64));
        MemZeroSecure(m_text16, sizeof(m_text16));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_STORE_TEXT, m_serial, (MsgArg)m_text64, (MsgArg)m_text16 };
        NetCliSendArgs(args, ARRSIZE(args));
    }

private:
    wchar_t m_text64[64];
    wchar_t m_text16[16];
};

// Collects a reply spread over several messages. NetCliRecvShopItem adds one item at a time, and
// NetCliRecvShop fills in the totals and finishes the transaction, so the items have to come
// before it.
class CTransShopList : public NetCliTrans {
public:
    explicit CTransShopList (bool alt) : NetCliTrans(NET_TRANS_SHOP_LIST, NET_PROTOCOL_AUTH), m_alt(alt) {
        m_result = new NetCliShopList;
        // The item count must start at 0, because it is the index at which the next item is
        // stored.
        memset(m_result, 0, sizeof(*m_result));
    }
    ~CTransShopList () override { delete m_result; }

    void Send () override {
        // The two lists differ only in the message sent; replies and result are the same, so one
        // transaction code serves both.
        const MsgArg args[] = { m_alt ? AUTH_SEND_SHOP_LIST_ALT : AUTH_SEND_SHOP_LIST, m_serial };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result->error = m_error;
        NetCliPostResult(NET_RESULT_SHOP_LIST, m_result, sizeof(*m_result));
    }

    bool             m_alt;
    NetCliShopList * m_result;     // 10 KB: kept off the caller's stack
};

// Store words of message 30 into a 36-byte record; w2 only where the record has it.
void PutWords (NetCliStoreWords * words, const uint32_t w[8], bool withW2) {
    // The words arrive in order, but w[1] is w2 and is skipped for a quote, where the field keeps
    // the zero from the constructor.
    words->w1 = w[0];
    words->w3 = w[2];
    if (withW2)
        words->w2 = w[1];
    // Copied bit for bit: an assignment would convert the integer's value if the field has another
    // type.
    memcpy(&words->w4, &w[3], 4);
    memcpy(&words->w5, &w[4], 4);
    float w6;
    memcpy(&w6, &w[5], 4);
    // The one word whose sign is turned: bits that read as 2.0 are stored as -2.0.
    words->w6 = -w6;
    memcpy(&words->w7, &w[6], 4);
    memcpy(&words->w8, &w[7], 4);
}

// Shared by purchases and phone requests, which are filled by the same reply and differ in the
// result they post. The zeroed record means that a failed request posts zeros beside its error.
class CTransStoreWords : public NetCliTrans {
public:
    CTransStoreWords (uint32_t code, unsigned resultCode) : NetCliTrans(code, NET_PROTOCOL_AUTH),
        m_resultCode(resultCode) {
        memset(&m_result, 0, sizeof(m_result));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(m_resultCode, &m_result, sizeof(m_result));
    }

    unsigned         m_resultCode;
    NetCliStoreWords m_result;
};

class CTransPurchase : public CTransStoreWords {
public:
    // The order matters: the texts are copied first, then the expiry is padded in place, and only
    // then are the encrypted pair and the shown part made from the copies.
    CTransPurchase (unsigned count, const uint32_t ids[], const uint32_t values[], const uint32_t words[5],
        const wchar_t * const texts[PURCHASE_TEXTS])
        : CTransStoreWords(NET_TRANS_PURCHASE, NET_RESULT_PURCHASE), m_texts(PURCHASE_CHARS, texts) {
        // Bounds the copies into the fixed arrays below.
        ASSERT(count <= NET_SHOP_ITEMS);
        m_count = count;
        memcpy(m_ids, ids, count * sizeof(uint32_t));
        memcpy(m_values, values, count * sizeof(uint32_t));
        memcpy(m_words, words, sizeof(m_words));
        wchar_t * expiry = m_texts.at[PURCHASE_EXPIRY];
        // Only a slash in second place is padded: "4/30" becomes "04/30", while "12/30" has its
        // slash in third place and is left alone. Testing the first character keeps an empty text
        // from being looked at further.
        if (expiry[0] && expiry[1] == L'/') {
            wchar_t padded[8];
            // Built in a second buffer, because the source and the target of the copy are the same
            // field.
            StrPrintf(padded, ARRSIZE(padded), L"0%s", expiry);
            StrCopy(expiry, padded, PURCHASE_CHARS[PURCHASE_EXPIRY]);
        }
        // The card text and the code travel only inside the encrypted pair.
        LrmEncrypt(sizeof(m_encrypted), m_encrypted, m_texts.at[PURCHASE_CARD], m_texts.at[PURCHASE_CODE]);
        const wchar_t * card = m_texts.at[PURCHASE_CARD];
        const unsigned length = StrLen(card);
        // Takes the end of the text: at length 16 the copy starts at character 12. At four
        // characters or fewer the whole text is taken, which keeps the subtraction from going
        // below zero.
        StrCopy(m_shown, card + (length > CARD_SHOWN_CHARS ? length - CARD_SHOWN_CHARS : 0), ARRSIZE(m_shown));
    }
    // The texts need no line here, since their own destructor wipes them.
    ~CTransPurchase () override {
        MemZeroSecure(m_shown, sizeof(m_shown));
    }

    void Send () override {
        // The twelve zeros hold places 9 to 20 for the texts filled in below. The two arrays
        // follow at 21 to 24, each with its own count in front, though both have the same length.
        MsgArg args[] = { AUTH_SEND_PURCHASE, m_serial, m_words[0], m_words[1], m_words[2], m_words[3], m_words[4],
            (MsgArg)m_encrypted, (MsgArg)m_shown, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            m_count, (MsgArg)m_ids, m_count, (MsgArg)m_values };
        // The texts in the clear: all but the card text and the code, in order.
        unsigned at = 9;
        // Texts 0 to 4 land at 9 to 13, text 6 follows at 14, and text 12 ends at 20. Leaving out
        // another text means changing the number of zeros above and the assertion below.
        for (unsigned i = 0; i < PURCHASE_TEXTS; ++i) {
            if (i != PURCHASE_CARD && i != PURCHASE_CODE)
                args[at++] = (MsgArg)m_texts.at[i];
        }
        ASSERT(at == 21);
        NetCliSendArgs(args, ARRSIZE(args));
    }

private:
    unsigned m_count;
    uint32_t m_ids[NET_SHOP_ITEMS];
    uint32_t m_values[NET_SHOP_ITEMS];
    uint32_t m_words[5];
    uint8_t  m_encrypted[LRM_ENCRYPT_BYTES];
    wchar_t  m_shown[32];
    Texts<PURCHASE_TEXTS, PURCHASE_TEXT_CHARS_TOTAL> m_texts;
};

class CTransPhone : public CTransStoreWords {
public:
    CTransPhone (uint32_t a, uint32_t b, uint32_t c, const wchar_t text[])
        : CTransStoreWords(NET_TRANS_PHONE_REQUEST, NET_RESULT_PHONE_REQUEST), m_a(a), m_b(b), m_c(c) {
        // Cut to 17 characters and the terminator; null gives an empty text.
        StrCopy(m_text, text ? text : L"", ARRSIZE(m_text));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_PHONE_REQUEST, m_serial, m_a, m_b, m_c, (MsgArg)m_text };
        NetCliSendArgs(args, ARRSIZE(args));
    }

private:
    uint32_t m_a, m_b, m_c;
    wchar_t  m_text[18];
};

// Has a result type of its own, so it does not share the store-word base. NetCliRecvStoreQuery
// fills the record, and Complete adds the error.
class CTransQuery : public NetCliTrans {
public:
    CTransQuery (uint32_t a, uint32_t b) : NetCliTrans(NET_TRANS_STORE_QUERY, NET_PROTOCOL_AUTH), m_a(a), m_b(b) {
        memset(&m_result, 0, sizeof(m_result));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_STORE_QUERY, m_serial, m_a, m_b };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_STORE_QUERY, &m_result, sizeof(m_result));
    }

    uint32_t         m_a, m_b;
    NetCliStoreQueryResult m_result;
};

class CTransQuote : public NetCliTrans {
public:
    // The count must already be within NET_SHOP_ITEMS; NetCliStoreQuoteItems asserts that before
    // it makes the transaction.
    CTransQuote (unsigned count, const uint32_t ids[], const uint32_t values[])
        : NetCliTrans(NET_TRANS_QUOTE, NET_PROTOCOL_AUTH), m_count(count) {
        memset(&m_result, 0, sizeof(m_result));
        memcpy(m_ids, ids, count * sizeof(uint32_t));
        memcpy(m_values, values, count * sizeof(uint32_t));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_QUOTE_ITEMS, m_serial, m_count, (MsgArg)m_ids, m_count, (MsgArg)m_values };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        // The error sits inside the embedded store words, since the quote record wraps them and
        // adds the two arrays.
        m_result.words.error = m_error;
        NetCliPostResult(NET_RESULT_QUOTE, &m_result, sizeof(m_result));
    }

    unsigned    m_count;
    uint32_t    m_ids[NET_SHOP_ITEMS];
    uint32_t    m_values[NET_SHOP_ITEMS];
    NetCliQuote m_result;
};

class CTransStoreRequest : public NetCliTrans {
public:
    CTransStoreRequest () : NetCliTrans(NET_TRANS_STORE_REQUEST, NET_PROTOCOL_AUTH) {}

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_STORE_REQUEST, m_serial };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    // There is no data to return, so the result is the error code alone.
    void Complete () override {
        const uint32_t error = m_error;
        NetCliPostResult(NET_RESULT_STORE_REQUEST, &error, sizeof(error));
    }
};

// The parameter is unused, but passing it puts things in order: the transaction is built
// completely before the run is started.
void Start (NetCliTrans *) {
    NetCliRunTransactions();
}

} // namespace

//============================================================================
// Operations
//============================================================================

void NetCliShopSelect (uint32_t value) {
    Start(new CTransShopSelect(value));
}

void NetCliRequestShopList () {
    Start(new CTransShopList(false));
}

void NetCliRequestShopListAlt () {
    Start(new CTransShopList(true));
}

// The texts may be null, as a whole or singly, and are then sent empty; the five values are
// required.
void NetCliStoreSubmitForm (const uint32_t values[5], const wchar_t * const texts[16]) {
    ASSERT(values);
    Start(new CTransStoreForm(values, texts));
}

void NetCliStoreSubmitText (const wchar_t text64[], const wchar_t text16[]) {
    Start(new CTransStoreText(text64, text16));
}

void NetCliStorePurchase (unsigned count, const uint32_t ids[], const uint32_t values[], const uint32_t words[5],
    const wchar_t * const texts[14]) {
    // Null arrays are allowed only for a count of 0. The five words are needed in any case.
    ASSERT(count <= NET_SHOP_ITEMS && (!count || (ids && values)) && words);
    Start(new CTransPurchase(count, ids, values, words, texts));
}

void NetCliStorePhoneRequest (uint32_t a, uint32_t b, uint32_t c, const wchar_t text[]) {
    Start(new CTransPhone(a, b, c, text));
}

void NetCliStoreQuery (uint32_t a, uint32_t b) {
    Start(new CTransQuery(a, b));
}

void NetCliStoreQuoteItems (unsigned count, const uint32_t ids[], const uint32_t values[]) {
    ASSERT(count <= NET_SHOP_ITEMS);     // itemCount <= arrsize(trans->m_productIds)
    ASSERT(!count || (ids && values));
    Start(new CTransQuote(count, ids, values));
}

void NetCliStoreRequest () {
    Start(new CTransStoreRequest);
}

//============================================================================
// Replies
//============================================================================

int NetCliRecvStoreValue (const void * msg, void *) {
    const AuthSerialMsg * reply = (const AuthSerialMsg *)msg;
    // Looked up by serial with code 0, as this message serves several kinds of transaction; the
    // switch below then sorts them by their real code.
    NetCliTrans * trans = NetCliTransFindWaiting(reply->serial, 0);
    if (!trans)
        return 1;
    // The code must be checked before the cast, because the classes behind it keep their values in
    // different places.
    switch (trans->m_code) {
        case NET_TRANS_STORE_FORM:
        case NET_TRANS_STORE_TEXT:
            ((CTransStoreValue *)trans)->m_value = reply->value;
            break;
        // The value goes into w1, which NetCliRecvStoreWords also writes, so the later of the two
        // messages decides it.
        case NET_TRANS_PURCHASE:
            ((CTransPurchase *)trans)->m_result.w1 = reply->value;
            break;
        default:
            break;
    }
    return 1;
}

// The closing message of a list: finishing with 0 marks success. For a serial that no longer waits
// it does nothing and keeps the connection.
int NetCliRecvShop (const void * msg, void *) {
    const AuthShopMsg * shop = (const AuthShopMsg *)msg;
    if (CTransShopList * trans = NetCliFindWaiting<CTransShopList>(shop->serial, NET_TRANS_SHOP_LIST)) {
        trans->m_result->currency = shop->currency;
        trans->m_result->discount = shop->discount;
        NetCliTransFinish(trans, 0);
    }
    return 1;
}

int NetCliRecvShopItem (const void * msg, void *) {
    const AuthShopItemMsg * item = (const AuthShopItemMsg *)msg;
    CTransShopList * trans = NetCliFindWaiting<CTransShopList>(item->serial, NET_TRANS_SHOP_LIST);
    if (!trans)
        return 1;
    NetCliShopList & list = *trans->m_result;
    // Checked before the index is used. One item too many ends the request with an error instead
    // of a shortened list, and the connection stays up.
    if (list.count >= NET_SHOP_ITEMS) {
        LogMsg(2, "Shop list of more than %u items", NET_SHOP_ITEMS);
        NetCliTransFinish(trans, NET_ERROR_LIST_FULL);
        return 1;
    }
    const unsigned i = list.count++;
    list.values[i] = item->value;
    for (unsigned g = 0; g < 3; ++g) {
        // The list is stored by column, with the item as the last index: word 2 of group 1 of item
        // 5 goes to groups[1][2][5].
        for (unsigned k = 0; k < 4; ++k)
            list.groups[g][k][i] = item->groups[g][k];
    }
    // The list has one text for all its items, so each item overwrites it and the last one stays.
    StrCopy(list.text, item->text, ARRSIZE(list.text));
    return 1;
}

int NetCliRecvStoreWords (const void * msg, void *) {
    const AuthStoreWordsMsg * words = (const AuthStoreWordsMsg *)msg;
    NetCliTrans * trans = NetCliTransFindWaiting(words->serial, 0);
    if (!trans)
        return 1;
    // Purchases and phone requests share a base and take one cast. A quote is not derived from it
    // and keeps its words inside a larger record, so it needs its own.
    switch (trans->m_code) {
        case NET_TRANS_PURCHASE:
        case NET_TRANS_PHONE_REQUEST:
            PutWords(&((CTransStoreWords *)trans)->m_result, words->w, true);
            break;
        case NET_TRANS_QUOTE:
            PutWords(&((CTransQuote *)trans)->m_result.words, words->w, false);
            break;
        default:
            break;
    }
    return 1;
}

// Only fills in the result and does not finish the transaction. Each text is cut to the size of
// its field in the result.
int NetCliRecvStoreQuery (const void * msg, void *) {
    const AuthStoreQueryMsg * query = (const AuthStoreQueryMsg *)msg;
    CTransQuery * trans = NetCliFindWaiting<CTransQuery>(query->serial, NET_TRANS_STORE_QUERY);
    if (!trans)
        return 1;
    NetCliStoreQueryResult & result = trans->m_result;
    result.value  = query->value;
    result.amount = query->amount;
    StrCopy(result.text4, query->text4, ARRSIZE(result.text4));
    StrCopy(result.text20, query->text20, ARRSIZE(result.text20));
    StrCopy(result.text16, query->text16, ARRSIZE(result.text16));
    return 1;
}

// Two arrays of different counts are a broken server: the connection is dropped.
int NetCliRecvQuote (const void * msg, void *) {
    const AuthQuoteMsg * quote = (const AuthQuoteMsg *)msg;
    // Tested before the lookup, so a mismatch returns 0 even when no quote waits for this serial;
    // an unknown serial with equal counts is merely ignored.
    if (quote->count1 != quote->count2) {
        LogMsg(2, "Quote with %u and %u entries", quote->count1, quote->count2);
        return 0;
    }
    CTransQuote * trans = NetCliFindWaiting<CTransQuote>(quote->serial, NET_TRANS_QUOTE);
    if (!trans)
        return 1;
    trans->m_result.count = quote->count1;
    memcpy(trans->m_result.second, quote->array2, quote->count2 * sizeof(uint32_t));
    memcpy(trans->m_result.first, quote->array1, quote->count1 * sizeof(uint32_t));
    return 1;
}
