async fn lists_posts(db: Db) -> Result<(), Error> {
    let posts = db.count("posts").await?;
    assert_eq!(posts, 2);
    Ok(())
}
