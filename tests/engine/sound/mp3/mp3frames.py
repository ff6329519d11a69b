def crafted():
    return []
