// The login and account transactions: creating an account, the login with the login
// library's game token, e-mail and password changes, the account data upload, the
// postal address and the content list, with the handlers of the replies that fill them.
// Game thread only.
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "net/gamelib/gamelib.h"
#include "net/msg/msg.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Index given to NetCliAuthReconnect by the account creation and the login, so both start again
// from this server whichever one the client used last. A change of host index there also ends the
// session of the current login-server connection.
const unsigned HOST_INDEX_FIRST    = 0;
// Upper limit of the pairs NetCliRecvContentList writes into its result. It must not exceed the
// number of rows in NetCliContentList::pairs.
const unsigned CONTENT_PAIRS       = 8;

// Builds the value from the last byte down to the first, so bytes[0] ends up in the lowest 8 bits
// whatever the byte order or alignment of the host. Bytes 01 02 followed by six zeros give 0x0201.
uint64_t GetLe64 (const uint8_t bytes[8]) {
    uint64_t value = 0;
    for (unsigned i = 8; i--;)
        value = value << 8 | bytes[i];
    return value;
}

// A password proof for the current connection: {salt, proof} over the hash of the
// password with the e-mail.
struct Proof {
    // Made afresh for each proof and sent beside it, as the proof is computed over this value too.
    uint32_t salt;
    uint8_t  proof[AUTH_HASH_BYTES];

    // Reads the current connection's server value, so a Proof belongs in Send, where a connection
    // is current. One made earlier could hold the value of another connection. The e-mail goes
    // into the hash as well, so it must be the one the password was hashed with.
    Proof (const wchar_t email[], const wchar_t password[]) {
        uint8_t hash[AUTH_HASH_BYTES];
        GameHashPassword(email, password, hash);
        GameRandomPoolGet32(&salt);
        GameHashLoginProof(salt, NetCliAuthGetServerValue(), hash, proof);
    }
};

//============================================================================
// Kinds that change who is logged in
//============================================================================

// Account creation and login reconnect to the first login server and forget the account
// when they send; result 43 follows them.
class CTransSession : public NetCliTrans {
public:
    using NetCliTrans::NetCliTrans;

    // Returns true at once although the connection may still be in progress: the state machine
    // does the waiting, and Send runs only once the connection is there.
    bool Connect () override {
        NetCliAuthReconnect(HOST_INDEX_FIRST);
        return true;
    }

protected:
    // Runs at the start of Send, not at creation, so an attempt that never gets a connection
    // leaves the account state as it was. The added bit lies outside NET_TRANS_KIND_MASK: a login
    // goes from 0x80000001 to 0x90000001 and is still found by its kind, 1.
    void BeginSession () {
        NetCliForgetAccount();
        m_code |= NET_TRANS_GROUP_SESSION;
    }

    // A cancelled attempt closes every login-server connection.
    void CloseWhenCancelled () {
        // The Complete methods call this after posting, so the result is on its way before the
        // connections go. With any other error, or none, the connections stay open.
        if (m_error == NET_ERROR_CANCELLED)
            NetCliCloseConnections(NET_PROTOCOL_AUTH);
    }
};

class CTransCreateAccount : public CTransSession {
public:
    // The hash is taken over the e-mail as stored in the record, not over the argument. Should the
    // copy be cut to the field's size, the e-mail sent and the hash still belong together. Only
    // the hash of the password is kept, as this request needs no proof and so nothing from the
    // connection.
    CTransCreateAccount (const wchar_t email[], const wchar_t password[])
        : CTransSession(NET_TRANS_CREATE_ACCOUNT, NET_PROTOCOL_AUTH) {
        // The whole record is posted, also after a failure, so fields that no reply filled must
        // read as zero.
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.email, email, ARRSIZE(m_result.email));
        GameHashPassword(m_result.email, password, m_hash);
    }

    void Send () override {
        BeginSession();
        const MsgArg args[] = { AUTH_SEND_CREATE_ACCOUNT, m_serial, (MsgArg)m_result.email, (MsgArg)m_hash };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_ACCOUNT_CREATED, &m_result, sizeof(m_result));
        CloseWhenCancelled();
    }

    // Replaces the e-mail in the posted record only. m_hash was made in the constructor and does
    // not follow.
    void SetText (const wchar_t text[]) override {
        StrCopy(m_result.email, text, ARRSIZE(m_result.email));
    }

    // The same server message fills different fields by kind: the number beside the address is
    // kept as value here and as territory in CTransLogin.
    void SetAddress (const ExeAddr & address, uint32_t value) override {
        m_result.address = address;
        m_result.value   = value;
    }

    // Public because NetCliRecvLoginReply writes the access and content masks straight into it.
    NetCliAccountCreated m_result;

private:
    uint8_t m_hash[AUTH_HASH_BYTES];
};

class CTransLogin : public CTransSession {
public:
    // Takes the e-mail and names from the account state now, because Send first calls
    // BeginSession, which forgets the account. Later changes to that state while the login waits
    // in the list do not reach this request.
    CTransLogin (const uint8_t userId[16], const uint8_t token[16])
        : CTransSession(NET_TRANS_LOGIN, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        memcpy(m_userId, userId, sizeof(m_userId));
        memcpy(m_token, token, sizeof(m_token));
        StrCopy(m_result.email, g_netCliAccount.loginEmail, ARRSIZE(m_result.email));
        StrCopy(m_result.character, g_netCliAccount.requestedCharacter, ARRSIZE(m_result.character));
        StrCopy(m_result.secondField, g_netCliAccount.secondField, ARRSIZE(m_result.secondField));
    }

    void Send () override {
        BeginSession();
        const MsgArg args[] = { AUTH_SEND_TOKEN_LOGIN, m_serial, (MsgArg)m_userId, (MsgArg)m_token,
            (MsgArg)m_result.character, (MsgArg)m_result.secondField };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        // The account state is brought up to date before the result is posted, so whoever handles
        // the result finds the new account there. A failed login applies nothing, and if it had
        // been sent, the previous account is already forgotten.
        m_result.error = m_error;
        if (!m_error)
            NetCliApplyLogin(m_result, m_unlocks);
        NetCliPostResult(NET_RESULT_LOGIN, &m_result, sizeof(m_result));
        CloseWhenCancelled();
    }

    // NetCliRecvLoginReply writes the territory as well, so the later of the two messages decides
    // the value.
    void SetAddress (const ExeAddr & address, uint32_t value) override {
        m_result.address   = address;
        m_result.territory = value;
    }

    NetCliLoginResult m_result;
    TArray<uint8_t>   m_unlocks;        // as the reply gave them

private:
    uint8_t m_userId[16];
    uint8_t m_token[16];
};

//============================================================================
// Account requests
//============================================================================

class CTransChangeEmail : public NetCliTrans {
public:
    // Both e-mails are stored in lower case, and the proof, the new hash and the message all use
    // these copies. The password has to be kept in plain form until Send, since the proof depends
    // on the connection.
    CTransChangeEmail (const wchar_t newEmail[], const wchar_t password[])
        : NetCliTrans(NET_TRANS_CHANGE_EMAIL, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        StrCopyLower(m_result.oldEmail, g_netCliAccount.accountEmail, ARRSIZE(m_result.oldEmail));
        StrCopyLower(m_result.newEmail, newEmail, ARRSIZE(m_result.newEmail));
        StrCopy(m_password, password, ARRSIZE(m_password));
    }
    // Wipes the plain password however the transaction ends, including destruction without
    // Complete at shutdown. An ordinary memset just before the object goes away could be optimised
    // out.
    ~CTransChangeEmail () override {
        MemZeroSecure(m_password, sizeof(m_password));
    }

    void Send () override {
        // The proof needs the connection's server value: made now, not at creation.
        const Proof proof(m_result.oldEmail, m_password);
        uint8_t newHash[AUTH_HASH_BYTES];
        // The e-mail is part of the password hash, so a new e-mail needs a new hash even though
        // the password stays the same.
        GameHashPassword(m_result.newEmail, m_password, newHash);
        const MsgArg args[] = { AUTH_SEND_CHANGE_EMAIL, m_serial, proof.salt, (MsgArg)proof.proof, (MsgArg)newHash,
            (MsgArg)m_result.newEmail };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        // Only an account in status 2 or 3 takes the new e-mail over at once. In any other status,
        // say 1, a successful change leaves accountEmail alone, while the posted record still
        // names both e-mails.
        const uint32_t status = g_netCliAccount.accountStatus;
        if (!m_error && (status == 2 || status == 3))
            StrCopy(g_netCliAccount.accountEmail, m_result.newEmail, ARRSIZE(g_netCliAccount.accountEmail));
        NetCliPostResult(NET_RESULT_EMAIL_CHANGED, &m_result, sizeof(m_result));
    }

private:
    NetCliEmailChanged m_result;
    wchar_t            m_password[GAME_PASSWORD_MAX_CHARS + 1];
};

class CTransChangePassword : public NetCliTrans {
public:
    // The two passwords are treated differently: the new one needs only the e-mail and is hashed
    // here, while the old one goes into the proof and must wait in plain form for the connection's
    // server value.
    CTransChangePassword (const wchar_t oldPassword[], const wchar_t newPassword[])
        : NetCliTrans(NET_TRANS_CHANGE_PASSWORD, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.email, g_netCliAccount.accountEmail, ARRSIZE(m_result.email));
        StrCopy(m_old, oldPassword, ARRSIZE(m_old));
        GameHashPassword(m_result.email, newPassword, m_newHash);
    }
    // Covers every way out, as in CTransChangeEmail: the old password lives no longer than the
    // transaction.
    ~CTransChangePassword () override {
        MemZeroSecure(m_old, sizeof(m_old));
    }

    void Send () override {
        const Proof proof(m_result.email, m_old);
        const MsgArg args[] = { AUTH_SEND_CHANGE_PASSWORD, m_serial, proof.salt, (MsgArg)proof.proof,
            (MsgArg)m_newHash };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_PASSWORD_CHANGED, &m_result, sizeof(m_result));
    }

private:
    NetCliEmailResult m_result;
    wchar_t           m_old[GAME_PASSWORD_MAX_CHARS + 1];
    uint8_t           m_newHash[AUTH_HASH_BYTES];
};

class CTransPasswordReset : public NetCliTrans {
public:
    // The e-mail comes from the caller and not from the account state, so the request does not
    // depend on an earlier login.
    explicit CTransPasswordReset (const wchar_t email[]) : NetCliTrans(NET_TRANS_PASSWORD_RESET, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.email, email, ARRSIZE(m_result.email));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_PASSWORD_RESET, m_serial, (MsgArg)m_result.email };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_PASSWORD_RESET, &m_result, sizeof(m_result));
    }

private:
    NetCliEmailResult m_result;
};

// Requests whose record is their error alone: the message is the serial (and the given
// arguments behind it).
class CTransPlain : public NetCliTrans {
public:
    // The message code and result code are all that tells these requests apart. CTransGetAddress
    // and CTransContentList keep this class's Send and replace Complete to post a larger record.
    CTransPlain (uint32_t code, unsigned message, unsigned result)
        : NetCliTrans(code, NET_PROTOCOL_AUTH), m_message(message), m_resultCode(result) {}

    void Send () override {
        const MsgArg args[] = { m_message, m_serial };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        const uint32_t error = m_error;
        NetCliPostResult(m_resultCode, &error, sizeof(error));
    }

protected:
    unsigned m_message;
    unsigned m_resultCode;
};

class CTransAccountData : public NetCliTrans {
public:
    // Holds the upload until Send, which may come much later: only the head of the pending list
    // gets to connect and send.
    CTransAccountData (unsigned bytes, const void * data) : NetCliTrans(NET_TRANS_ACCOUNT_DATA, NET_PROTOCOL_AUTH) {
        m_data.Assign((const uint8_t *)data, bytes);
    }

    void Send () override {
        // Announces the total before the first chunk. The total and all chunks carry the same
        // serial, which ties them to one upload.
        const MsgArg total[] = { AUTH_SEND_ACCOUNT_DATA, m_serial, m_data.Count() };
        NetCliSendArgs(total, ARRSIZE(total));
        // A total of 0 still sends one empty chunk.
        unsigned done = 0;
        // Sends everything in one go without waiting for replies. With AUTH_CHUNK_BYTES + 10 bytes
        // the chunks are AUTH_CHUNK_BYTES and 10; an exact multiple gets no empty chunk at the
        // end. done never passes the count, so the unsigned subtraction cannot wrap.
        do {
            const unsigned chunk = m_data.Count() - done < AUTH_CHUNK_BYTES ? m_data.Count() - done : AUTH_CHUNK_BYTES;
            const MsgArg args[] = { AUTH_SEND_ACCOUNT_CHUNK, m_serial, chunk, (MsgArg)(m_data.Ptr() + done) };
            NetCliSendArgs(args, ARRSIZE(args));
            done += chunk;
        } while (done < m_data.Count());
    }

    void Complete () override {
        const uint32_t error = m_error;
        // The outcome also goes into the account state, success as 0, and does so before the
        // result is posted.
        NetCliSetAccountDataError(error);
        NetCliPostResult(NET_RESULT_ACCOUNT_DATA, &error, sizeof(error));
    }

private:
    TArray<uint8_t> m_data;
};

class CTransSetAddress : public NetCliTrans {
public:
    // Accepts a null array as well as null entries; each missing text is sent as an empty string.
    explicit CTransSetAddress (const wchar_t * const texts[7]) : NetCliTrans(NET_TRANS_SET_ADDRESS, NET_PROTOCOL_AUTH) {
        memset(&m_texts, 0, sizeof(m_texts));
        wchar_t * slots[] = { m_texts.text1, m_texts.text2, m_texts.text3, m_texts.text4, m_texts.text5,
            m_texts.text6, m_texts.text7 };
        // Sizes in characters of text1 to text7, in the order of slots. The pointers no longer
        // know their array sizes, so these numbers must change together with NetCliAccountAddress,
        // or StrCopy is given the wrong limit.
        const unsigned chars[] = { 28, 28, 32, 32, 12, 28, 28 };
        for (unsigned i = 0; i < ARRSIZE(slots); ++i)
            StrCopy(slots[i], texts && texts[i] ? texts[i] : L"", chars[i]);
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_SET_ADDRESS, m_serial, (MsgArg)m_texts.text1, (MsgArg)m_texts.text2,
            (MsgArg)m_texts.text3, (MsgArg)m_texts.text4, (MsgArg)m_texts.text5, (MsgArg)m_texts.text6,
            (MsgArg)m_texts.text7 };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        const uint32_t error = m_error;
        NetCliPostResult(NET_RESULT_ADDRESS_STORED, &error, sizeof(error));
    }

private:
    NetCliAccountAddress m_texts;
};

class CTransGetAddress : public CTransPlain {
public:
    CTransGetAddress () : CTransPlain(NET_TRANS_GET_ADDRESS, AUTH_SEND_REQUEST_ADDRESS, NET_RESULT_ACCOUNT_ADDRESS) {
        memset(&m_result, 0, sizeof(m_result));
    }

    // After a failure the texts are still the empty ones from the constructor, because
    // NetCliRecvAddressTexts fills them only when it also finishes the request with 0.
    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_ACCOUNT_ADDRESS, &m_result, sizeof(m_result));
    }

    NetCliAccountAddress m_result;
};

class CTransContentList : public CTransPlain {
public:
    CTransContentList () : CTransPlain(NET_TRANS_CONTENT_LIST, AUTH_SEND_CONTENT_LIST, NET_RESULT_CONTENT_LIST) {
        memset(&m_result, 0, sizeof(m_result));
    }

    // After a failure the record goes out with a count of 0, as only NetCliRecvContentList sets
    // it.
    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_CONTENT_LIST, &m_result, sizeof(m_result));
    }

    NetCliContentList m_result;
};

} // namespace

//============================================================================
// Operations
//============================================================================

void NetCliStartLogin (const uint8_t userId[16], const uint8_t token[16]) {
    // The pointer is not kept: the base constructor links the object into the pending list, and
    // the transaction destroys itself once it has completed. Unlike the operations below, this one
    // only queues and does not call NetCliRunTransactions.
    new CTransLogin(userId, token);
}

void NetCliCreateAccount (const wchar_t email[], const wchar_t password[]) {
    ASSERT(email && password);
    // Must come before the new transaction is made, or that one would be cancelled too.
    // NET_CANCEL_ALL includes the game group, so a game connection is ended as well;
    // NET_CANCEL_ALL_BUT_GAME would spare it.
    NetCliCancelTransactions(NET_CANCEL_ALL);
    new CTransCreateAccount(email, password);
    // The transaction may complete and destroy itself in a step, so nothing may hold on to it
    // across this call.
    NetCliRunTransactions();
}

void NetCliChangeEmail (const wchar_t newEmail[], const wchar_t password[]) {
    ASSERT(newEmail && password);
    new CTransChangeEmail(newEmail, password);
    NetCliRunTransactions();
}

void NetCliChangePassword (const wchar_t oldPassword[], const wchar_t newPassword[]) {
    ASSERT(oldPassword && newPassword);
    new CTransChangePassword(oldPassword, newPassword);
    NetCliRunTransactions();
}

void NetCliRequestEmailValidation () {
    // No class of its own is needed: the request is the serial alone and the result is the error
    // alone.
    new CTransPlain(NET_TRANS_EMAIL_VALIDATION, AUTH_SEND_EMAIL_VALIDATE, NET_RESULT_EMAIL_VALIDATION);
    NetCliRunTransactions();
}

void NetCliRequestPasswordReset (const wchar_t email[]) {
    ASSERT(email);
    new CTransPasswordReset(email);
    NetCliRunTransactions();
}

void NetCliStartAccountData (unsigned bytes, const void * data) {
    new CTransAccountData(bytes, data);
    NetCliRunTransactions();
}

void NetCliSetAccountAddress (const wchar_t * const texts[7]) {
    // No assert on texts, as the constructor takes null for the array and for its entries.
    new CTransSetAddress(texts);
    NetCliRunTransactions();
}

void NetCliRequestAccountAddress () {
    new CTransGetAddress;
    NetCliRunTransactions();
}

void NetCliRequestContentList () {
    new CTransContentList;
    NetCliRunTransactions();
}

//============================================================================
// Replies
//============================================================================

// The login reply: fills the waiting login (or the account creation's masks, or the new
// character's id); on its connection, whatever waits, message 15 goes out once and the
// connection is logged in.
int NetCliRecvLoginReply (const void * msg, void * userArg) {
    const AuthLoginReplyMsg * reply = (const AuthLoginReplyMsg *)msg;
    // A match needs the serial, the kind and the sent state, which is what makes the cast to
    // CTransLogin valid. Filling the record does not finish the login: it keeps waiting for a
    // later message, such as the one NetCliRecvLoginValues handles, so further messages can still
    // add to the result.
    if (CTransLogin * login = NetCliFindWaiting<CTransLogin>(reply->serial, NET_TRANS_LOGIN)) {
        NetCliLoginResult & result = login->m_result;
        result.territory   = reply->territory;
        result.w2          = reply->w2;
        result.accountType = reply->accountType;
        result.access      = GetLe64(reply->access);
        result.content     = GetLe64(reply->content);
        memcpy(result.accountId, reply->accountId, sizeof(result.accountId));
        memcpy(result.characterId, reply->characterId, sizeof(result.characterId));
        result.value       = reply->value;
        result.counter     = reply->counter;
        // An entry is 4 bytes, so 10 bytes hold two entries and a rest of 2, which is logged. The
        // array still takes all 10, since NetCliSetUnlocks goes by whole entries.
        if (reply->unlockBytes % sizeof(NetCliUnlock))
            LogMsg(2, "Login reply with %u unlock bytes: the partial entry is dropped", reply->unlockBytes);
        login->m_unlocks.Assign(reply->unlocks, reply->unlockBytes);
    }
    else if (CTransCreateAccount * create = NetCliFindWaiting<CTransCreateAccount>(reply->serial, NET_TRANS_CREATE_ACCOUNT)) {
        create->m_result.access  = GetLe64(reply->access);
        create->m_result.content = GetLe64(reply->content);
    }
    else {
        // Reached for every serial that is neither a waiting login nor a waiting account creation,
        // so a reply to a cancelled login comes here too. The callee has to look the serial up
        // itself.
        NetCliSetCreatedCharacterId(reply->serial, reply->characterId);
    }
    NetCliAuthLoginReplied((NetCliAuthConn *)userArg);
    return 1;
}

int NetCliRecvAccountStatus (const void * msg, void *) {
    const AuthSerialMsg * status = (const AuthSerialMsg *)msg;
    // The status goes to the account state and out as its own result at once, ahead of the login
    // result. It therefore stays set even if the login fails afterwards. CTransChangeEmail reads
    // it from there.
    if (CTransLogin * login = NetCliFindWaiting<CTransLogin>(status->serial, NET_TRANS_LOGIN)) {
        login->m_result.accountStatus = status->value;
        g_netCliAccount.accountStatus = status->value;
        NetCliPostResult(NET_RESULT_ACCOUNT_STATUS, &status->value, sizeof(status->value));
    }
    return 1;
}

int NetCliRecvAccountData (const void * msg, void *) {
    const AuthAccountDataMsg * data = (const AuthAccountDataMsg *)msg;
    // Data is taken only while its login waits. Otherwise the message is passed over with the same
    // return value as a handled one; the other handlers here treat late messages the same way.
    if (NetCliFindWaiting<CTransLogin>(data->serial, NET_TRANS_LOGIN))
        NetCliSetAccountDataReceived(data->bytes, data->data, 0);
    return 1;
}

int NetCliRecvCharacter (const void * msg, void *) {
    const AuthCharacterMsg * character = (const AuthCharacterMsg *)msg;
    if (!NetCliFindWaiting<CTransLogin>(character->serial, NET_TRANS_LOGIN))
        return 1;
    wchar_t name[NET_NAME_CHARS];
    StrCopy(name, character->name, ARRSIZE(name));
    // A name already on record gives back the existing entry with its old contents; only an added
    // one starts zeroed. That is why state is reset explicitly, and why a shorter summary can
    // leave older bytes behind it: readers must go by summaryBytes.
    NetCliCharacterInfo * info = NetCliFindOrAddCharacter(name);
    info->state        = 0;
    info->summaryBytes = character->summaryBytes;
    memcpy(info->characterId, character->characterId, sizeof(info->characterId));
    memcpy(info->summary, character->summary, character->summaryBytes);
    info->value        = character->value;
    return 1;
}

int NetCliRecvLoginValues (const void * msg, void *) {
    const AuthValuesMsg * values = (const AuthValuesMsg *)msg;
    // Kind 0 accepts any waiting transaction, so this message can end requests other than a login
    // as well. The cast below is valid only after the kind check.
    NetCliTrans * trans = NetCliTransFindWaiting(values->serial, 0);
    if (!trans)
        return 1;
    // Both sides are masked because a sent login also carries the session bit: 0x90000001 and
    // 0x80000001 both reduce to 1.
    if ((trans->m_code & NET_TRANS_KIND_MASK) == (NET_TRANS_LOGIN & NET_TRANS_KIND_MASK)) {
        ((CTransLogin *)trans)->m_result.values[0] = values->value1;
        ((CTransLogin *)trans)->m_result.values[1] = values->value2;
    }
    // Has to come after the values are stored. Finishing takes the transaction out of the sent
    // state, so later messages with this serial no longer find it, and its next step posts the
    // record.
    NetCliTransFinish(trans, values->error);
    return 1;
}

int NetCliRecvLoginExtra (const void * msg, void *) {
    const AuthLoginExtraMsg * extra = (const AuthLoginExtraMsg *)msg;
    if (CTransLogin * login = NetCliFindWaiting<CTransLogin>(extra->serial, NET_TRANS_LOGIN)) {
        // Tells a record with received bytes from one where extra is just the zeros of the
        // constructor.
        login->m_result.extraFlag = 1;
        memcpy(login->m_result.extra, extra->bytes, sizeof(login->m_result.extra));
    }
    return 1;
}

int NetCliRecvAddressTexts (const void * msg, void *) {
    const AuthAddressTextsMsg * texts = (const AuthAddressTextsMsg *)msg;
    CTransGetAddress * trans = NetCliFindWaiting<CTransGetAddress>(texts->serial, NET_TRANS_GET_ADDRESS);
    if (!trans)
        return 1;
    NetCliAccountAddress & result = trans->m_result;
    StrCopy(result.text1, texts->text1, ARRSIZE(result.text1));
    StrCopy(result.text2, texts->text2, ARRSIZE(result.text2));
    StrCopy(result.text3, texts->text3, ARRSIZE(result.text3));
    StrCopy(result.text4, texts->text4, ARRSIZE(result.text4));
    StrCopy(result.text5, texts->text5, ARRSIZE(result.text5));
    StrCopy(result.text6, texts->text6, ARRSIZE(result.text6));
    StrCopy(result.text7, texts->text7, ARRSIZE(result.text7));
    // The texts are the whole answer, so their arrival ends the request; they must be in the
    // record before this.
    NetCliTransFinish(trans, 0);
    return 1;
}

int NetCliRecvContentList (const void * msg, void *) {
    const AuthContentListMsg * list = (const AuthContentListMsg *)msg;
    CTransContentList * trans = NetCliFindWaiting<CTransContentList>(list->serial, NET_TRANS_CONTENT_LIST);
    if (!trans)
        return 1;
    NetCliContentList & result = trans->m_result;
    result.value = list->value;
    // Counts whole 4-byte pairs and caps them at CONTENT_PAIRS: 10 bytes give 2 pairs, 40 bytes
    // give 8 rather than 10. An empty list gives 0 and still finishes without an error.
    result.count = list->bytes / 4 < CONTENT_PAIRS ? list->bytes / 4 : CONTENT_PAIRS;
    for (unsigned i = 0; i < result.count; ++i) {
        const uint8_t * pair = list->pairs + i * 4;
        // Each pair is two 16-bit numbers, low byte first: 05 00 02 01 reads as 5 and 258.
        result.pairs[i][0] = pair[0] | pair[1] << 8;
        result.pairs[i][1] = pair[2] | pair[3] << 8;
    }
    NetCliTransFinish(trans, 0);
    return 1;
}
