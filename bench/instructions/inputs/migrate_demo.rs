"./migrations"
