"""Message channel 3 as the login server sees it (library module, no start()): what the
client sends (RECV) and what the server sends (SEND), field by field, written from the
protocol's description of each message.

Notation as in msgcodec.py; SERIAL is the request serial every request and its replies
start with.
"""

from .msgcodec import Field, INT, BLOB, BLOB_B, STRING, ARRAY_COUNT, VAR_BLOB, STRUCT_ARRAY


def u32():
    return Field(INT, 4)


def u16():
    return Field(INT, 2)


def u8():
    return Field(INT, 1)


def blob(n):
    return Field(BLOB, n)


def blob_b(n):
    return Field(BLOB_B, n)


def text(n):
    return Field(STRING, n, 1)


def data(n):
    """bytes <= n: the count, then the bytes."""
    return [Field(ARRAY_COUNT, n, 0), Field(VAR_BLOB)]


def words(n):
    """u32s <= n: the count, then the words as bytes."""
    return [Field(ARRAY_COUNT, n, 2), Field(VAR_BLOB)]


SERIAL = u32()
NAME = text(20)
EMAIL = text(64)
HASH = blob_b(20)
ID16 = blob(16)

RECV = {
    0: [u32()],                                             # keep-alive {time | 1}
    1: [text(32), text(32)],                                # user name, computer name
    2: [u32(), blob(16)],                                   # build, client id
    15: data(92) + [blob(16)],                              # system description, client id
    3: [SERIAL, EMAIL, HASH],                               # create account
    4: [SERIAL, u32(), HASH, EMAIL, NAME, NAME],            # password login (unused)
    18: [SERIAL, u32(), HASH, EMAIL, text(104), NAME, NAME],
    56: [SERIAL, ID16, ID16, NAME, NAME],                   # token login
    5: [SERIAL, u32(), HASH, HASH, EMAIL],                  # change e-mail
    23: [SERIAL],                                           # validation e-mail
    24: [SERIAL, EMAIL],                                    # password reset
    25: [SERIAL, u32(), HASH, HASH],                        # change password
    33: [SERIAL, u32()],                                    # account data: total bytes
    32: [SERIAL] + data(512),                               # account data: a chunk
    6: [u32(), u32()],
    38: [u8()],                                             # login choice
    40: [SERIAL, text(28), text(28), text(32), text(32), text(12), text(28), text(28)],
    34: [SERIAL],                                           # postal address
    21: [SERIAL],                                           # content list
    7: [SERIAL, NAME],                                      # delete character
    8: [u32(), NAME],
    9: [SERIAL, NAME] + data(64),                           # play character
    10: [SERIAL, NAME],                                     # create character
    42: [SERIAL, NAME, NAME],                               # rename character
    55: [SERIAL, NAME, NAME],                               # paid rename
    49: [u32()],
    11: [SERIAL, u32(), u32(), u32()],                      # district counts
    37: [SERIAL, u32(), u32(), u32(), u32(), ID16],         # map with extra
    41: [SERIAL, u32(), u32(), u32(), u32(), u32()],        # map
    12: [SERIAL, u32(), ID16],                              # friend category
    26: [SERIAL, u32(), NAME, NAME],                        # add friend
    27: [SERIAL, ID16, NAME],                               # rename friend
    46: [],
    13: [u32()],                                            # logout
    14: [u32()],                                            # friend status
    17: [text(256)],                                        # communication text
    22: [u32()],                                            # language
    35: [u32()],                                            # message-of-the-day checksum
    16: [u32()],
    20: [u32(), u32(), EMAIL, EMAIL, text(256)],
    29: [SERIAL, u32()],                                    # shop select
    31: [SERIAL] + [u32()] * 5 + [text(n) for n in (64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20,
                                                     64)],
    36: [SERIAL, text(64), text(16)],                       # store text
    39: [SERIAL],                                           # shop list
    48: [SERIAL],                                           # shop list (other)
    52: [SERIAL, u32(), u32()],                             # store query
    44: [SERIAL] + [u32()] * 5 + [text(n) for n in (32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10, 6)]
        + words(128) + words(128),
    43: [SERIAL] + words(128) + words(128),                 # quote items
    51: [SERIAL, u32(), u32(), u32(), text(18)],            # phone request
    54: [SERIAL] + [u32()] * 5 + [blob(256)] + [text(n) for n in (32, 64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10)]
        + words(128) + words(128),                          # purchase
    45: [SERIAL],                                           # store request
    53: [SERIAL],                                           # slot information
    50: [SERIAL, text(10)],                                 # submit code
}

SEND = {
    0: [u32()],
    1: [u32(), u32(), u32(), u32()],                        # hello: server value, selector, format, u32
    3: [SERIAL, u32()],                                     # done: error
    4: [SERIAL, text(2048)],
    17: [SERIAL, u32(), u32(), blob(8), blob(8), ID16, ID16, u32()] + data(200) + [u8(), u32()],
    20: [SERIAL, u32()],                                    # account status
    22: [SERIAL] + data(2048),                              # account data
    5: [SERIAL, text(28), text(28), text(32), text(32), text(12), text(28), text(28)],
    14: [SERIAL, u32()] + data(32),                         # content list: pairs of u16
    24: [u32(), blob(8), blob(8)] + data(200),              # masks and unlocks
    7: [SERIAL, ID16, u32(), NAME] + data(64),              # a character
    10: [SERIAL, u32(), ID16, NAME],                        # friend
    11: [u32(), ID16, NAME, NAME],
    32: [u32(), u16(), u8(), u8(), NAME],
    33: [u32(), u16(), u8(), u8(), NAME],
    26: [SERIAL, Field(STRUCT_ARRAY, 11), u8(), u8()],      # district counts: {index, count}
    9: [SERIAL, u32(), u32(), blob(24), u32()],             # the map's game server
    12: [u32(), NAME, text(256)],
    13: [u32(), u32(), text(256), text(256)],
    16: [u32(), u32(), ID16, NAME, NAME, text(256)],        # notice
    19: [u32()],
    18: [u32(), u32(), ID16, NAME, NAME, text(256)],        # new notice
    8: [SERIAL, u32(), blob(24), u32()],                    # address, error
    27: [SERIAL, u32(), u32(), u32()],
    23: data(4096),                                         # message-of-the-day chunk
    2: [SERIAL, u32()],
    28: [SERIAL, u32()],
    29: [SERIAL, u32(), u32()],                             # shop: currency, discount
    35: [SERIAL, u32(), ID16, ID16, ID16, text(16)],        # shop item
    30: [SERIAL] + [u32()] * 8,
    36: [SERIAL, u32(), u32(), text(4), text(20), text(16)],
    31: [SERIAL] + words(16) + words(16),                   # quote
    38: [SERIAL, u32()],                                    # slot information
    34: [SERIAL, blob(12)],
}
