source = "SELECT 'quoted db'"
