"""The account messages of game channel 0 (library module, no start()): the server's 16
to 30, each a list of fields in wire order as the protocol lists them, in the field
makers and the one-line form of charmsgs.py (a u32 word array as "1,2,3", the modifier
words of 26 and 27, an array of one-field structures, as "1;2;3"; "-" for none).

OPENING is what the game server sends at each connection while told to ("game account
on"), in that form:
  16 1 5 2          feature 1: 5 owned, 2 used
  16 7 3 0          feature 7: 3 owned
  21 2 3600 7200    promotion 2, first: its countdown 3600 s runs, it ends in 7200 s
  21 5 1200 1800    promotion 5 waits behind it
  27 10 1;2;3       pending unlocks in ascending order: 10 with three words,
  27 44 -           44 with none,
  27 120 7          120 with one,
  28                then the commit
  30 5,0,0x100      unlocked skills 0, 2 and 72
  25 0x11,0x80000000,0,0   flag bits 0, 4 and 63 (the client drops the trailing zero words)
"""

from .charmsgs import U1, U2, U4, S, A, G, fields

TEXT_CHARS = 122
FLAG_WORDS = 8
UNLOCK_WORDS = 64
SKILL_WORDS = 128

SERVER = {
    16: [U2, U2, U2],                   # feature: feature, total, used
    17: [U1],                           # clear a flag bit
    18: [U2],                           # remove an unlock
    19: [U2],                           # lock a skill
    20: [U1],                           # remove a promotion
    21: [U1, U4, U4],                   # add or replace a promotion: countdown, end offset (s)
    22: [U1, U4],                       # shorten a promotion's countdown: seconds
    23: [S(TEXT_CHARS)],                # an account text
    24: [U1, U1, U4, U4, U1],           # set a flag bit: bit, value, first, second, silent
    25: [A(FLAG_WORDS)],                # the flag set's words
    26: [U2, U1, G(UNLOCK_WORDS, U4)],  # an unlock with the account's words: unlock, silent, words
    27: [U2, G(UNLOCK_WORDS, U4)],      # a pending unlock: unlock, words
    28: [],                             # commit the pending unlocks
    29: [U2, U1],                       # unlock a skill: skill, silent
    30: [A(SKILL_WORDS)],               # the unlocked skills' words
}
SERVER_FIELDS = {message_id: fields(kinds) for message_id, kinds in SERVER.items()}

OPENING = (
    "16 1 5 2",
    "16 7 3 0",
    "21 2 3600 7200",
    "21 5 1200 1800",
    "27 10 1;2;3",
    "27 44 -",
    "27 120 7",
    "28",
    "30 5,0,0x100",
    "25 0x11,0x80000000,0,0",
)
