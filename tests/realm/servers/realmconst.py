"""The realm's protocol constants: the one place for every value that the client and
the realm's servers must share.

The client carries the public part built in: tests/realm/gen_client_values.py writes it
into the client's sources from this file (run it after any change here; the test run
checks that they agree). The secrets (the key-exchange server secret, the private half
of the credential key) stay here and never reach the client.

These are the test realm's values, made for it: a 512-bit safe prime, a fresh server
secret, random key-derivation constants and a 2048-bit RSA key pair.
"""

# Key exchange: the 512-bit group and the server's fixed secret. The public value that
# the client carries is DH_GENERATOR ** SERVER_SECRET mod DH_PRIME.
DH_GENERATOR = 2
DH_PRIME = int(
    "cca92ce735f6a9333dc6838bd7f30e96933d1b3b2685617e449da84b9eae147b"
    "36ab928e9417dec152ff08bd76fa7e6ac91813d0a2d9e3d91b70649c2aa24207", 16)

SERVER_SECRET = int(
    "c5b336cf22ad812a78524f978fd36ee1bb982bfca459d3038d9c4e78a0b85ee7"
    "a70f79cd90ceaa33446460dc5ac446adcc51a4a00889981c49a7629c2f9caf71", 16)

SERVER_PUBLIC = pow(DH_GENERATOR, SERVER_SECRET, DH_PRIME)

# Connection key derivation: eight 32-bit addends and two masks.
K1 = 0x97EFB6E9
K2 = 0x43AAB055
K3 = 0x103E7B3F
K4 = 0x1AC62C62
K5 = 0xBCE91B23
K6 = 0xA064D6B2
K7 = 0xE017FB7A
K8 = 0x9EE0BA59
M1 = 0xCFC27DE6
M2 = 0x102CEBEE

# Credential encryption: RSA key pair, public exponent 65537. The client carries the
# modulus; the realm decrypts with the private exponent.
LRM_PUBLIC_EXPONENT = 65537
LRM_MODULUS = int(
    "d48b437506d226f44a89f97b483176347fbb76f0e5fc5707749691ffd2e323d4"
    "9a32c6431aebddec4d042efa46b5daf89310cfd0dcbb9d01aade9ad4db4c827d"
    "af5896c9a32be155de0f265b49e43716a69ae1d12b6e29c23aba852d40aea9b9"
    "70b59c3b2c0c46f008eefa4adac87060438f37fab6edc7a8dd63e0b70c67f953"
    "9ad9d98b0655981c901ccf8afba50791c703726775e5a93eb28fdd4fe8dad2f0"
    "ff858e0c8eac13588af5696a608f77bc31150703395dc6e23f94c3d7fb70e45f"
    "a1e1cf64abd6f76bffbb01d951b790ec432d190b406c0d106c2937a21486c5aa"
    "b4e4f87056311e20caaeca114fe127feed31ce896defb023f332c0cf4ff07603", 16)

LRM_PRIVATE_EXPONENT = int(
    "554dbb7a398d98c2cd33c924789a196602a9fb97bdc6642b82d877aa643a7383"
    "fd8b49555f75b0f1090c17caad1c89d0e03d8c1ab8acb7dc1677174f3ce0dd32"
    "92708cbc4ab7eecd66bd4fd8adb46183bec444c38d99be3acd1555240f64ca8b"
    "b9b7ba0769ab57c138e4a921e7e3306f024e75da331705de3954bfb8d7cad71e"
    "c26f625b8e01fc1490eac61bd491dd71ab2ff11079f47af19d5c73725feb038f"
    "d30996bebd72db89f4b2ae97e5a4be7543d17d22ec4d5e12d7304827491354a6"
    "d3ece10efe5650cc2c7a685a532e1e997892676ded50d723007ad4d6dfc75030"
    "c6a2dcb9a303260e53b04aa824a4a29ffaaf649e40e30f8b6f4be307b9686e21", 16)

LRM_PRIME1 = int(
    "f65e0bb03612518942a7b8a9772a569820af0f82212668db2eb6106ab18bec91"
    "64513da6cbc5c4f28ceeeaa40c164192cb353d0773b905efb8799224229563a6"
    "a4b95d0971586a86178e1de9a0f1a6ca0d4fdebe2410e8b412f47a98efb8959d"
    "443a14581d4fba0ff97540edae034e6b7e83587b2514e0be9ab31dd9b4aece71", 16)

LRM_PRIME2 = int(
    "dcdaabca7084451eaf5d86b440f26260d1fc16aa3e52c302c24e19401645834b"
    "bc660f662d8e07cf090bdd668249f7c8d8b908a10a0d56849811b60d6a49a19e"
    "21744649ad3109a0c34fd5202c7dc21ddbb38d5b6b9ca60d07cb18a49e3d269e"
    "e0c34e90da29e12ce11544a7ccc2ca5198de873553cf8b904c3b7224d0d06db3", 16)


def _check():
    """Cheap consistency checks, run at import: a broken edit fails the realm's start."""
    assert DH_PRIME.bit_length() == 512 and 1 < SERVER_SECRET < DH_PRIME - 1
    assert 1 < SERVER_PUBLIC < DH_PRIME - 1
    assert LRM_PRIME1 * LRM_PRIME2 == LRM_MODULUS and LRM_MODULUS.bit_length() == 2048
    probe = 0x5EED
    assert pow(pow(probe, LRM_PUBLIC_EXPONENT, LRM_MODULUS), LRM_PRIVATE_EXPONENT, LRM_MODULUS) == probe
    for value in (K1, K2, K3, K4, K5, K6, K7, K8, M1, M2):
        assert 0 <= value <= 0xFFFFFFFF


_check()

# Portal accounts of the stand-in login library (tests/support/portal): the e-mail, what
# a login with PORTAL_PASSWORD does, and the game accounts listed. Outcomes: "ok"; "login
# N" (the login fails with error N); "list N" (an empty list with error N); "token N" (the
# token request fails with error N); "notice N" (a notice with value N, no more);
# "noticeerror N"; "unknown" (an ignored notification, then one of type 9); "code N" (a
# notice with value N, the kind of security code asked: the secondary authentication
# with PORTAL_SECURITY_CODE goes on as "ok", any other code fails the login with
# PORTAL_ERROR_CODE). A wrong password fails the login with PORTAL_ERROR_PASSWORD. The library and the login server
# share the user id and token made from these below.
PORTAL_PASSWORD = "realm-secret"
PORTAL_ERROR_PASSWORD = 3
PORTAL_SECURITY_CODE = "24680"
PORTAL_ERROR_CODE = 7
PORTAL_GAME_CODE = "vd1"
PORTAL_ACCOUNTS = (
    ("one@realm.example", "ok", ("RealmOne",)),
    ("two@realm.example", "ok", ("RealmTwoA", "RealmTwoB")),
    ("none@realm.example", "ok", ()),
    ("listerror@realm.example", "list 17", ()),
    ("locked@realm.example", "login 42", ()),
    ("tokenerror@realm.example", "token 6", ("RealmNoToken",)),
    ("notice@realm.example", "notice 4660", ()),
    ("noticeerror@realm.example", "noticeerror 9", ()),
    ("unknown@realm.example", "unknown", ()),
    ("matrix@realm.example", "ok", ("RealmMatrix",)),
    ("code@realm.example", "code 4", ("RealmCode",)),
    ("refused@realm.example", "ok", ("RealmMailRefused",)),
    ("returned@realm.example", "ok", ("RealmMailReturned",)),
    ("type8@realm.example", "ok", ("RealmType8",)),
    ("type9@realm.example", "ok", ("RealmType9",)),
    ("type12@realm.example", "ok", ("RealmType12",)),
    ("type13@realm.example", "ok", ("RealmType13",)),
    ("select@realm.example", "ok", ("RealmSelect",)),
    ("create@realm.example", "ok", ("RealmCreate",)),
    ("store@realm.example", "ok", ("RealmStore",)),
    ("storenew@realm.example", "ok", ("RealmStoreNew",)),
)


def portal_user_id(email):
    """The 16-byte portal user id of an account."""
    import hashlib
    return hashlib.sha256(("user:" + email).encode()).digest()[:16]


def portal_token(game_account):
    """The 16-byte game token the library hands out for a game account."""
    import hashlib
    return hashlib.sha256(("token:" + game_account).encode()).digest()[:16]
